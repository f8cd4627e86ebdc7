#pragma once
// Listener registry with capture, target and bubble phases along the parent chain.
// Listeners run in priority order (higher first, then registration order), on a
// snapshot, so they may add or remove listeners while an event is dispatched.
// Each listener runs inside catch-and-log: a throwing handler never stops the others.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/events/Event.h"

namespace platform {

using Listener = std::function<void(Event&)>;

struct ListenerHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

class EventDispatcher : public std::enable_shared_from_this<EventDispatcher> {
  public:
    EventDispatcher();
    virtual ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    ListenerHandle addEventListener(const String& type, Listener fn, bool useCapture = false,
                                    int priority = 0);
    // Removes by handle; safe with a stale or empty handle.
    void removeEventListener(ListenerHandle handle);
    // Removes every listener of a type (both phases).
    void removeEventListeners(const String& type);
    void removeAllEventListeners();
    bool hasEventListener(const String& type) const;
    // True when this object or one on its parent chain listens for the type.
    bool willTrigger(const String& type) const;

    // Returns false when a listener called preventDefault on a cancelable event.
    bool dispatchEvent(Event& event);
    bool dispatchEvent(Event&& event) { return dispatchEvent(event); }

    // The parent in the propagation chain (display objects return their container).
    virtual EventDispatcher* parentDispatcher() const { return nullptr; }

    // Per-frame broadcast: every dispatcher with a listener of `type` (enterFrame,
    // exitFrame, activate, deactivate) gets its own event at target phase, in the order
    // the listeners were first added.
    static void broadcast(const String& type);
    static bool isBroadcastType(const String& type);

  private:
    struct Entry {
        uint64_t id;
        uint32_t key;  // the type's number (see invoke)
        String type;
        // Shared, so that one running while its entry goes away lives on without a copy.
        std::shared_ptr<Listener> fn;
        bool capture;
        int priority;
        uint64_t order;
    };
    // Runs this object's listeners of the event for the phase; false when it has none of its type.
    bool invoke(Event& event, EventPhase phase);
    void registerBroadcast(const String& type);
    static uint64_t keyBit(uint32_t key) { return uint64_t(1) << (key % 64); }
    void recountKeys();

    std::vector<Entry> entries_;
    uint64_t keys_ = 0;  // keyBit of every listener's type: a clear bit means none of that type
    std::vector<uint32_t> kinds_;  // each entry's type number and capture flag, side by side
};

}  // namespace platform
