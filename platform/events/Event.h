/*
 * Holds one notification while an EventDispatcher delivers it. The creator fixes the type and the
 * two flags; the dispatcher, as a friend, can reach the phase and target fields, which have no
 * public setter. Listeners answer through the stop and prevent calls, which only set flags here,
 * and no method of the class clears them again.
 */
#pragma once
// Events are identified by plain strings. Subclasses carry their own fields;
// listeners downcast with dynamic_cast / as<T>().
#include <memory>

#include "platform/core/String.h"

namespace platform {

class EventDispatcher;

enum class EventPhase { None = 0, Capturing = 1, AtTarget = 2, Bubbling = 3 };

class Event {
public:
    Event(String type, bool bubbles = false, bool cancelable = false)
        : type_(std::move(type)), bubbles_(bubbles), cancelable_(cancelable) {}
    // Being virtual, this also makes the class polymorphic, which the dynamic_cast in as<T>()
    // needs.
    virtual ~Event() = default;

    const String& type() const { return type_; }
    bool bubbles() const { return bubbles_; }
    bool cancelable() const { return cancelable_; }
    EventPhase eventPhase() const { return phase_; }
    EventDispatcher* target() const { return target_; }
    EventDispatcher* currentTarget() const { return currentTarget_; }

    void stopPropagation() { stopped_ = true; }
    // Sets both flags, so isPropagationStopped() is true after either stop call; only
    // stoppedImmediate_ tells them apart.
    void stopImmediatePropagation() { stopped_ = stoppedImmediate_ = true; }
    // Ignored unless the event was built cancelable: after Event(u"change") and this call,
    // isDefaultPrevented() still gives false.
    void preventDefault() {
        if (cancelable_) prevented_ = true;
    }
    bool isDefaultPrevented() const { return prevented_; }
    bool isPropagationStopped() const { return stopped_; }

    // Null when the event is not a T; otherwise the same object, not a copy.
    template <class T> T* as() { return dynamic_cast<T*>(this); }
    template <class T> const T* as() const { return dynamic_cast<const T*>(this); }

    // Common event types of the runtime.
    static constexpr const char16_t* ENTER_FRAME = u"enterFrame";
    static constexpr const char16_t* EXIT_FRAME = u"exitFrame";
    static constexpr const char16_t* ADDED = u"added";
    static constexpr const char16_t* REMOVED = u"removed";
    static constexpr const char16_t* ADDED_TO_STAGE = u"addedToStage";
    static constexpr const char16_t* REMOVED_FROM_STAGE = u"removedFromStage";
    static constexpr const char16_t* ACTIVATE = u"activate";
    static constexpr const char16_t* DEACTIVATE = u"deactivate";
    static constexpr const char16_t* COMPLETE = u"complete";
    static constexpr const char16_t* CHANGE = u"change";
    static constexpr const char16_t* RESIZE = u"resize";
    static constexpr const char16_t* OPEN = u"open";
    static constexpr const char16_t* CLOSE = u"close";
    static constexpr const char16_t* CANCEL = u"cancel";
    static constexpr const char16_t* SCROLL = u"scroll";
    static constexpr const char16_t* SELECT = u"select";
    static constexpr const char16_t* EXITING = u"exiting";

private:
    friend class EventDispatcher;
    String type_;
    // Cannot go stale through the public setters, as type_ has none.
    uint32_t typeKey_ = 0;  // the dispatcher's number for the type, once it has looked it up
    bool bubbles_;
    bool cancelable_;
    EventPhase phase_ = EventPhase::None;
    // Plain pointers: the event does not keep its dispatchers alive.
    EventDispatcher* target_ = nullptr;
    EventDispatcher* currentTarget_ = nullptr;
    bool stopped_ = false;
    bool stoppedImmediate_ = false;
    bool prevented_ = false;
};

}  // namespace platform
