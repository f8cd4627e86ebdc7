/*
 * Checks how events travel through a three-level chain of dispatchers and how a broadcast reaches
 * unrelated ones. Listeners append to a log or a list of phases, and the tests compare it with the
 * expected order: capture from the root down, then the target, then bubbling back up. Other tests
 * change the listener lists in the middle of a dispatch or throw from a listener, where the
 * remaining listeners must still behave predictably.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Trace.h"
#include "platform/events/EventDispatcher.h"

using namespace platform;

namespace {
// A dispatcher with a parent, standing in for a display object.
class Node : public EventDispatcher {
  public:
    // The parent is held as a raw pointer and not owned, so it must outlive any dispatch that
    // starts at this node.
    explicit Node(Node* parent = nullptr) : parent_(parent) {}
    // This link is what the dispatcher follows to find the ancestors for the capture and bubble
    // phases; null ends the chain.
    EventDispatcher* parentDispatcher() const override { return parent_; }

  private:
    Node* parent_;
};

// Members are initialised in the order they are declared, so root must stay before mid and mid
// before leaf: each passes its address to the next.
struct Chain {
    std::shared_ptr<Node> root = std::make_shared<Node>();
    std::shared_ptr<Node> mid = std::make_shared<Node>(root.get());
    std::shared_ptr<Node> leaf = std::make_shared<Node>(mid.get());
    std::vector<std::string> log;

    // The listener holds a pointer to this Chain, so the Chain must not be copied or moved once
    // listeners are registered. The text is captured by value and outlives the call.
    Listener note(std::string what) {
        return [this, what](Event&) { log.push_back(what); };
    }
};
}  // namespace

TEST(EventDispatcher, CaptureTargetBubbleOrderWithPriorities) {
    Chain c;
    c.root->addEventListener(u"ping", c.note("root bubble"));
    c.root->addEventListener(u"ping", c.note("root capture"), true);
    // The third argument selects the capture phase and the fourth is the priority. Higher
    // priorities run first within one object and phase, and equal ones run in the order added, as
    // mid bubble 1 and 2 show.
    c.mid->addEventListener(u"ping", c.note("mid capture low"), true, -1);
    c.mid->addEventListener(u"ping", c.note("mid capture high"), true, 5);
    c.mid->addEventListener(u"ping", c.note("mid bubble 1"));
    c.mid->addEventListener(u"ping", c.note("mid bubble 2"));
    c.mid->addEventListener(u"ping", c.note("mid bubble first"), false, 1);
    c.leaf->addEventListener(u"ping", c.note("leaf a"));
    c.leaf->addEventListener(u"ping", c.note("leaf high"), false, 10);

    // A named event lets the test look at it afterwards: the target stays set, while
    // currentTarget() is cleared once the dispatch ends.
    Event e(u"ping", true);
    c.leaf->dispatchEvent(e);
    std::vector<std::string> want = {"root capture", "mid capture high", "mid capture low",
                                     "leaf high",    "leaf a",           "mid bubble first",
                                     "mid bubble 1", "mid bubble 2",     "root bubble"};
    EXPECT_EQ(c.log, want);
    EXPECT_EQ(e.target(), c.leaf.get());
    EXPECT_EQ(e.currentTarget(), nullptr);

    // A non-bubbling event stops at the target after the capture phase.
    c.log.clear();
    c.leaf->dispatchEvent(Event(u"ping", false));
    want = {"root capture", "mid capture high", "mid capture low", "leaf high", "leaf a"};
    EXPECT_EQ(c.log, want);
}

TEST(EventDispatcher, PhasesAndTargetsSeenByListeners) {
    Chain c;
    std::vector<std::pair<EventPhase, EventDispatcher*>> seen;
    // One recorder serves all three registrations, so the pairs in seen tell the calls apart by
    // phase and current object.
    auto rec = [&](Event& e) { seen.emplace_back(e.eventPhase(), e.currentTarget()); };
    c.root->addEventListener(u"t", rec, true);
    c.leaf->addEventListener(u"t", rec);
    c.root->addEventListener(u"t", rec);
    c.leaf->dispatchEvent(Event(u"t", true));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(EventPhase::Capturing, static_cast<EventDispatcher*>(c.root.get())));
    EXPECT_EQ(seen[1], std::make_pair(EventPhase::AtTarget, static_cast<EventDispatcher*>(c.leaf.get())));
    EXPECT_EQ(seen[2], std::make_pair(EventPhase::Bubbling, static_cast<EventDispatcher*>(c.root.get())));
}

TEST(EventDispatcher, StopPropagationFinishesTheCurrentObjectOnly) {
    Chain c;
    c.mid->addEventListener(u"t", [&](Event& e) {
        c.log.push_back("mid 1");
        e.stopPropagation();
    });
    c.mid->addEventListener(u"t", c.note("mid 2"));
    c.root->addEventListener(u"t", c.note("root"));
    c.leaf->dispatchEvent(Event(u"t", true));
    EXPECT_EQ(c.log, (std::vector<std::string>{"mid 1", "mid 2"}));

    c.log.clear();
    // Both earlier listeners on mid go, but the one on root stays: its absence from the second log
    // shows that the immediate stop also keeps the event from the parents.
    c.mid->removeEventListeners(u"t");
    c.mid->addEventListener(u"t", [&](Event& e) {
        c.log.push_back("mid 1");
        e.stopImmediatePropagation();
    });
    c.mid->addEventListener(u"t", c.note("mid 2"));
    c.leaf->dispatchEvent(Event(u"t", true));
    EXPECT_EQ(c.log, (std::vector<std::string>{"mid 1"}));
}

TEST(EventDispatcher, PreventDefaultOnlyForCancelableEvents) {
    auto n = std::make_shared<Node>();
    n->addEventListener(u"t", [](Event& e) { e.preventDefault(); });
    // The third argument makes the event cancelable. dispatchEvent() returns false only when the
    // default was prevented, and preventDefault() has no effect on the second event.
    EXPECT_FALSE(n->dispatchEvent(Event(u"t", false, true)));
    EXPECT_TRUE(n->dispatchEvent(Event(u"t", false, false)));
}

TEST(EventDispatcher, ListenersChangedDuringDispatch) {
    Chain c;
    // Declared ahead of the listeners because the first lambda captures them by reference; second
    // gets its handle only after that lambda is registered.
    ListenerHandle second, added;
    c.leaf->addEventListener(u"t", [&](Event&) {
        c.log.push_back("first");
        c.leaf->removeEventListener(second);                             // removed before its turn: skipped
        added = c.leaf->addEventListener(u"t", c.note("added during"));  // waits for the next dispatch
    });
    second = c.leaf->addEventListener(u"t", c.note("second"));
    c.leaf->addEventListener(u"t", c.note("third"));
    // A bubble listener on the parent removed from the target phase still is not run.
    ListenerHandle parentOne = c.mid->addEventListener(u"t", c.note("mid"));
    c.leaf->addEventListener(u"t", [&](Event&) { c.mid->removeEventListener(parentOne); });
    c.leaf->dispatchEvent(Event(u"t", true));
    EXPECT_EQ(c.log, (std::vector<std::string>{"first", "third"}));

    c.log.clear();
    c.leaf->removeEventListener(ListenerHandle{});       // empty handle: harmless
    c.leaf->removeEventListener(ListenerHandle{99999});  // stale handle: harmless
    // The first listener runs again and adds one more copy of added during, which has to wait as
    // well. So only the copy from the first dispatch is heard, and the count is 1.
    c.leaf->dispatchEvent(Event(u"t", true));
    EXPECT_EQ(std::count(c.log.begin(), c.log.end(), "added during"), 1);
}

TEST(EventDispatcher, EachListenerHearsOnlyItsOwnType) {
    // Types alike in length or in all but one letter, sent many times over in fresh events.
    Chain c;
    // shut is sent twice per round but has a single listener, so a round logs six entries and the
    // three rounds log eighteen.
    const char16_t* types[] = {u"open", u"shut", u"opem", u"op", u"opened", u"shut"};
    for (const char16_t* t : {u"open", u"shut", u"opem", u"op", u"opened"})
        c.leaf->addEventListener(t, c.note(toUtf8(String(t))));
    for (int round = 0; round < 3; ++round)
        for (const char16_t* t : types) c.leaf->dispatchEvent(Event(t));
    std::vector<std::string> once = {"open", "shut", "opem", "op", "opened", "shut"}, want;
    for (int round = 0; round < 3; ++round) want.insert(want.end(), once.begin(), once.end());
    EXPECT_EQ(c.log, want);
    c.log.clear();
    c.leaf->dispatchEvent(Event(u"opea"));
    EXPECT_TRUE(c.log.empty());
}

TEST(EventDispatcher, ThrowingListenerIsLoggedAndOthersStillRun) {
    TraceCapture capture;
    Chain c;
    c.leaf->addEventListener(u"boom", [](Event&) { throw std::runtime_error("bad handler"); });
    c.leaf->addEventListener(u"boom", c.note("after"));
    // An int is not a std::exception and carries no message, yet it must be caught too, or the
    // root note after it would not run.
    c.root->addEventListener(u"boom", [](Event&) { throw 42; });
    c.root->addEventListener(u"boom", c.note("root"));
    c.leaf->dispatchEvent(Event(u"boom", true));
    EXPECT_EQ(c.log, (std::vector<std::string>{"after", "root"}));
    EXPECT_TRUE(capture.contains("bad handler"));
}

TEST(EventDispatcher, HasListenerAndWillTrigger) {
    Chain c;
    auto h = c.root->addEventListener(u"t", [](Event&) {});
    // hasEventListener() looks at the object alone, while willTrigger() also counts its ancestors,
    // here the listener on root.
    EXPECT_FALSE(c.leaf->hasEventListener(u"t"));
    EXPECT_TRUE(c.leaf->willTrigger(u"t"));
    c.root->removeEventListener(h);
    EXPECT_FALSE(c.leaf->willTrigger(u"t"));
}

TEST(EventDispatcher, BroadcastReachesListenersInFirstAddOrder) {
    std::vector<std::string> log;
    // None of the three has a parent, so a broadcast finds them by their subscriptions. b
    // subscribes before a and is therefore called first, although a was created first.
    auto a = std::make_shared<Node>(), b = std::make_shared<Node>(), late = std::make_shared<Node>();
    b->addEventListener(Event::ENTER_FRAME, [&](Event& e) {
        log.push_back("b");
        EXPECT_EQ(e.eventPhase(), EventPhase::AtTarget);
        // Subscribing during the broadcast waits for the next one.
        late->addEventListener(Event::ENTER_FRAME, [&](Event&) { log.push_back("late"); });
    });
    auto ha = a->addEventListener(Event::ENTER_FRAME, [&](Event&) { log.push_back("a"); });
    a->addEventListener(Event::ENTER_FRAME, [&](Event&) { throw std::runtime_error("x"); });
    {
        TraceCapture quiet;
        EventDispatcher::broadcast(Event::ENTER_FRAME);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));

    log.clear();
    a->removeEventListeners(Event::ENTER_FRAME);
    // This is the only owner of b, so the node is destroyed here while it is still subscribed.
    // With a's listeners removed as well, just late is left to answer, using the subscription made
    // during the first broadcast.
    b.reset();  // a destroyed member is skipped
    EventDispatcher::broadcast(Event::ENTER_FRAME);
    EXPECT_EQ(log, (std::vector<std::string>{"late"}));
    (void)ha;
}
