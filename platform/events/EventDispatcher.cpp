#include "platform/events/EventDispatcher.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "platform/core/Error.h"
#include "platform/core/Trace.h"

namespace platform {

namespace {
uint64_t gNextId = 1;
// Grows whenever a listener is removed or a dispatcher ends: a broadcast that saw none of that
// has nothing to drop from its list.
uint64_t gDropped = 0;

// Dispatchers listening to a broadcast type, in the order they subscribed, and the one event
// each broadcast hands to all of them.
struct BroadcastList {
    std::vector<EventDispatcher*> members;
    std::unique_ptr<Event> event;
    bool busy = false;  // a broadcast of the type runs (one inside it makes its own event)
};
// Lives for the whole process: dispatchers held in statics are destroyed after it otherwise.
std::map<String, BroadcastList>& broadcastLists() {
    static auto* lists = new std::map<String, BroadcastList>;
    return *lists;
}

// A small number for each event type: matching a listener to an event compares one integer
// instead of two strings. Types are the program's own names, so the table stays small.
// What the last few types looked up found, by the table's own copy of the type (map and
// unordered_map nodes never move).
template <class T>
struct Recent {
    struct Slot {
        const String* type = nullptr;
        T value{};
    };
    Slot slots[4];
    size_t next = 0;
    const T* find(const String& type) const {
        for (const Slot& s : slots)
            if (s.type && *s.type == type) return &s.value;
        return nullptr;
    }
    void note(const String& type, T value) {
        slots[next] = {&type, value};
        next = (next + 1) % std::size(slots);
    }
};

uint32_t keyOf(const String& type) {
    // The few types met last answer without hashing: a notice made afresh every poll, say.
    static Recent<uint32_t> recent;
    if (const uint32_t* key = recent.find(type)) return *key;
    static auto* keys = new std::unordered_map<String, uint32_t>;
    auto [it, added] = keys->try_emplace(type, static_cast<uint32_t>(keys->size() + 1));
    recent.note(it->first, it->second);
    return it->second;
}
}  // namespace

EventDispatcher::EventDispatcher() = default;

EventDispatcher::~EventDispatcher() {
    ++gDropped;
    for (auto& [type, list] : broadcastLists()) {
        auto& m = list.members;
        std::replace(m.begin(), m.end(), this, static_cast<EventDispatcher*>(nullptr));
    }
}

bool EventDispatcher::isBroadcastType(const String& type) {
    return type == Event::ENTER_FRAME || type == Event::EXIT_FRAME || type == Event::ACTIVATE ||
           type == Event::DEACTIVATE;
}

void EventDispatcher::registerBroadcast(const String& type) {
    auto& m = broadcastLists()[type].members;
    if (std::find(m.begin(), m.end(), this) == m.end()) m.push_back(this);
}

ListenerHandle EventDispatcher::addEventListener(const String& type, Listener fn, bool useCapture,
                                                 int priority) {
    uint64_t id = gNextId++;
    entries_.push_back(
        Entry{id, keyOf(type), type, std::make_shared<Listener>(std::move(fn)), useCapture, priority, id});
    // Keep sorted: priority descending, then registration order.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.priority > b.priority; });
    recountKeys();
    if (isBroadcastType(type)) registerBroadcast(type);
    return ListenerHandle{id};
}

void EventDispatcher::removeEventListener(ListenerHandle handle) {
    if (!handle) return;
    ++gDropped;
    if (std::erase_if(entries_, [&](const Entry& e) { return e.id == handle.id; })) recountKeys();
}

void EventDispatcher::removeEventListeners(const String& type) {
    ++gDropped;
    if (std::erase_if(entries_, [&](const Entry& e) { return e.type == type; })) recountKeys();
}

void EventDispatcher::removeAllEventListeners() {
    ++gDropped;
    entries_.clear();
    recountKeys();
}

void EventDispatcher::recountKeys() {
    keys_ = 0;
    kinds_.clear();
    for (const Entry& e : entries_) {
        keys_ |= keyBit(e.key);
        kinds_.push_back(e.key << 1 | (e.capture ? 1 : 0));
    }
}

bool EventDispatcher::hasEventListener(const String& type) const {
    if (entries_.empty()) return false;
    const uint32_t key = keyOf(type);
    if (!(keys_ & keyBit(key))) return false;
    return std::any_of(kinds_.begin(), kinds_.end(), [key](uint32_t kind) { return kind >> 1 == key; });
}

bool EventDispatcher::willTrigger(const String& type) const {
    for (const EventDispatcher* d = this; d; d = d->parentDispatcher())
        if (d->hasEventListener(type)) return true;
    return false;
}

bool EventDispatcher::invoke(Event& event, EventPhase phase) {
    if (entries_.empty()) return false;
    if (event.typeKey_ == 0) event.typeKey_ = keyOf(event.type_);
    const uint32_t key = event.typeKey_;
    // Most objects a notice passes have no listener of its type: they answer without a look
    // at their listeners.
    if (!(keys_ & keyBit(key))) return false;
    // Snapshot of the ids: a listener removed during dispatch is skipped, one added is not run.
    // Each id keeps the index it had, which holds unless listeners came or went meanwhile.
    // Most objects have a few listeners of a type: those fit without an allocation.
    struct Snap {
        uint64_t id;
        size_t at;
    };
    constexpr size_t kFew = 8;
    Snap few[kFew];
    std::vector<Snap> many;
    size_t count = 0;
    bool listening = false;
    // The kinds are read first: the entries themselves only for the listeners that run.
    const uint32_t* const kinds = kinds_.data();
    const size_t size = kinds_.size();
    for (size_t at = 0; at < size; ++at) {
        if ((kinds[at] >> 1) != key) continue;
        listening = true;
        const bool capture = kinds[at] & 1;
        // At the target only non-capture listeners run, as in the runtime.
        bool wanted = phase == EventPhase::AtTarget ? !capture : (phase == EventPhase::Capturing) == capture;
        if (!wanted) continue;
        if (count == kFew) many.assign(few, few + kFew);
        if (count < kFew)
            few[count] = {entries_[at].id, at};
        else
            many.push_back({entries_[at].id, at});
        ++count;
    }
    if (count == 0) return listening;
    const Snap* snaps = count <= kFew ? few : many.data();
    event.currentTarget_ = this;
    event.phase_ = phase;
    // Keep this object alive while its listeners run, when it is shared.
    auto keep = weak_from_this().lock();
    for (size_t i = 0; i < count; ++i) {
        const uint64_t id = snaps[i].id;
        const Entry* entry = nullptr;
        if (snaps[i].at < entries_.size() && entries_[snaps[i].at].id == id) {
            entry = &entries_[snaps[i].at];
        } else {
            auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
            if (it == entries_.end()) continue;
            entry = &*it;
        }
        const std::shared_ptr<Listener> fn = entry->fn;  // the entry may go away while it runs
        try {
            (*fn)(event);
        } catch (...) {
            error("Error in listener of " + toUtf8(event.type()) + ": " + describeCurrentException());
        }
        if (event.stoppedImmediate_) break;
    }
    return true;
}

bool EventDispatcher::dispatchEvent(Event& event) {
    event.target_ = this;
    event.stopped_ = event.stoppedImmediate_ = false;
    // Chain from the target up; capture runs root-first, bubble target-first.
    std::vector<EventDispatcher*> chain;
    std::vector<std::shared_ptr<EventDispatcher>> keepAlive;
    for (EventDispatcher* p = parentDispatcher(); p; p = p->parentDispatcher()) {
        chain.push_back(p);
        if (auto s = p->weak_from_this().lock()) keepAlive.push_back(std::move(s));
    }
    for (auto it = chain.rbegin(); it != chain.rend() && !event.stopped_; ++it)
        (*it)->invoke(event, EventPhase::Capturing);
    if (!event.stopped_) invoke(event, EventPhase::AtTarget);
    if (event.bubbles())
        for (auto* p : chain) {
            if (event.stopped_) break;
            p->invoke(event, EventPhase::Bubbling);
        }
    event.phase_ = EventPhase::None;
    event.currentTarget_ = nullptr;
    return !event.prevented_;
}

void EventDispatcher::broadcast(const String& type) {
    // Every frame asks for the same two or so lists: the last ones found answer without a
    // search. Lists are never taken out of the map, so their nodes stay put.
    static Recent<BroadcastList*> recent;
    BroadcastList* found = nullptr;
    if (BroadcastList* const* f = recent.find(type)) {
        found = *f;
    } else {
        auto& lists = broadcastLists();
        auto it = lists.find(type);
        if (it == lists.end()) return;
        found = &it->second;
        recent.note(it->first, found);
    }
    // Members that subscribe during the broadcast wait for the next one. The list's vector may
    // grow meanwhile, so members are read by index.
    auto& members = found->members;
    const size_t count = members.size();
    const uint64_t dropped = gDropped;
    bool gone = false;
    BroadcastList& list = *found;
    std::unique_ptr<Event> own;
    if (!list.event) list.event = std::make_unique<Event>(type);
    if (list.busy) own = std::make_unique<Event>(type);
    Event& e = own ? *own : *list.event;
    const bool outer = !list.busy;
    list.busy = true;
    for (size_t i = 0; i < count; ++i) {
        EventDispatcher* d = members[i];
        if (!d) {
            gone = true;
            continue;
        }
        // One event for all: each member sees it fresh.
        e.target_ = d;
        e.currentTarget_ = nullptr;
        e.phase_ = EventPhase::None;
        e.stopped_ = e.stoppedImmediate_ = e.prevented_ = false;
        if (!d->invoke(e, EventPhase::AtTarget)) gone = true;
    }
    if (outer) list.busy = false;
    // Those that stopped listening, before or during it, leave the list.
    if (gone || gDropped != dropped)
        std::erase_if(members,
                      [&](EventDispatcher* d) { return d == nullptr || !d->hasEventListener(type); });
}

}  // namespace platform
