/*
 * Checks timers against a virtual clock that moves only when a test advances it. Advancing runs
 * nothing by itself: a timer fires when runDue makes a pass over those due at the current time, so
 * the tests alternate the two calls. The later tests cover Timer objects, which report through
 * events and depend on the same passes.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Trace.h"
#include "tests/platform/system/SystemFixture.h"

using namespace platform;

using TimerTest = SystemTest;

TEST_F(TimerTest, VirtualClock) {
    EXPECT_EQ(Clock::now(), 0);
    double epoch = Clock::epochMs();
    Clock::advance(250);
    EXPECT_EQ(Clock::now(), 250);
    EXPECT_DOUBLE_EQ(Clock::epochMs(), epoch + 250);
    Clock::advance(-5);  // time never runs backwards
    EXPECT_EQ(Clock::now(), 250);
}

TEST_F(TimerTest, DueOrderThenCreationOrder) {
    std::vector<std::string> log;
    // The returned callback keeps its own copy of the text, since s is gone by the time a timer
    // runs it; the log is held by reference.
    auto note = [&](std::string s) { return [&log, s] { log.push_back(s); }; };
    setTimeout(note("a50"), 50);
    setTimeout(note("b20"), 20);
    setTimeout(note("c20"), 20);
    TimerId d = setInterval(note("d30"), 30);
    EXPECT_EQ(timers::nextDue(), 20);
    Clock::advance(19);
    timers::runDue();
    EXPECT_TRUE(log.empty());
    // The pass sorts by due time, 20, 20, 30, 50, and creation order settles the tie. The interval
    // has covered two periods by 60 but logs once.
    Clock::advance(41);  // 60: each timer runs at most once in one pass
    timers::runDue();
    EXPECT_EQ(log, (std::vector<std::string>{"b20", "c20", "d30", "a50"}));
    log.clear();
    Clock::advance(30);  // 90
    timers::runDue();
    EXPECT_EQ(log, (std::vector<std::string>{"d30"}));
    clearInterval(d);
    clearTimer(d);      // twice: harmless
    clearTimer(12345);  // unknown: harmless
    Clock::advance(100);
    timers::runDue();
    EXPECT_EQ(log.size(), 1u);
    EXPECT_LT(timers::nextDue(), 0);
}

TEST_F(TimerTest, ChangesMadeByATimerWhileItRuns) {
    std::vector<std::string> log;
    // Declared ahead of the first timer because that callback reads the id, which is assigned only
    // after the callback has been created.
    TimerId later = 0;
    setTimeout(
        [&] {
            log.push_back("first");
            clearTimer(later);                                    // due in the same pass, but cleared first
            setTimeout([&] { log.push_back("zero delay"); }, 0);  // waits for the next pass
            callLater([&] { log.push_back("call later"); });      // runs at the end of this pass
        },
        10);
    later = setTimeout([&] { log.push_back("cleared"); }, 10);
    setTimeout([] { throw std::runtime_error("timer fault"); }, 10);
    setTimeout([&] { log.push_back("after fault"); }, 10);
    TraceCapture capture;
    Clock::advance(10);
    timers::runDue();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "after fault", "call later"}));
    EXPECT_TRUE(capture.contains("timer fault"));
    // The clock has not moved: a zero delay is due at once, but only for a pass that starts after
    // the timer was made.
    timers::runDue();
    EXPECT_EQ(log.back(), "zero delay");
}

TEST_F(TimerTest, APassInsideATimerLeavesNothingToRunTwice) {
    std::vector<std::string> log;
    setTimeout(
        [&] {
            log.push_back("outer");
            // The inner pass finds the other two timers due as well. Whichever pass takes them,
            // each may log once, and the outer timer must not start again.
            timers::runDue();
        },
        10);
    setTimeout([&] { log.push_back("once"); }, 10);
    setInterval([&] { log.push_back("every 10"); }, 10);
    Clock::advance(10);
    timers::runDue();
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "once", "every 10"}));
    Clock::advance(10);
    timers::runDue();
    EXPECT_EQ(log.back(), "every 10");
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(TimerTest, IntervalSkipsMissedPeriodsAndNeverSpins) {
    int n = 0;
    setInterval([&] { ++n; }, 0);  // a zero period counts as 1 ms
    timers::runDue();
    EXPECT_EQ(n, 0);
    // A thousand periods of 1 ms have gone by, yet the callback runs once; the next run is due 1
    // ms later, not at once.
    Clock::advance(1000);
    timers::runDue();
    EXPECT_EQ(n, 1);
    Clock::advance(1);
    timers::runDue();
    EXPECT_EQ(n, 2);
}

TEST_F(TimerTest, TimerObjectCountsAndCompletes) {
    auto t = Timer::create(100, 3);
    std::vector<std::string> log;
    t->addEventListener(TimerEvent::TIMER,
                        [&](Event&) { log.push_back("tick " + std::to_string(t->currentCount())); });
    t->addEventListener(TimerEvent::TIMER_COMPLETE, [&](Event&) { log.push_back("complete"); });
    t->start();
    EXPECT_TRUE(t->running());
    for (int i = 0; i < 5; ++i) {
        Clock::advance(100);
        timers::runDue();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"tick 1", "tick 2", "tick 3", "complete"}));
    EXPECT_FALSE(t->running());
    t->reset();
    EXPECT_EQ(t->currentCount(), 0);

    // A new delay restarts the period; a destroyed timer leaves nothing behind.
    auto u = Timer::create(50);
    int ticks = 0;
    u->addEventListener(TimerEvent::TIMER, [&](Event&) { ++ticks; });
    u->start();
    Clock::advance(40);
    // Restarting at 40 moves the due time from 50 to 90, so nothing fires at 60.
    u->setDelay(50);
    Clock::advance(20);
    timers::runDue();
    EXPECT_EQ(ticks, 0);
    // This resets the shared pointer and so destroys the timer, unlike the call on t above, which
    // sets its count back to 0.
    u.reset();
    EXPECT_EQ(timers::pendingCount(), 0u);
}

TEST_F(TimerTest, ListenerMayDropTheLastReferenceToItsTimer) {
    auto t = Timer::create(10);
    std::weak_ptr<Timer> weak = t;
    int ticks = 0;
    // Captures t by reference, so the reset releases the only owner while the timer is still
    // notifying its listener.
    t->addEventListener(TimerEvent::TIMER, [&](Event&) {
        ++ticks;
        t.reset();
    });
    t->start();
    Clock::advance(10);
    timers::runDue();
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(weak.expired());
    Clock::advance(10);
    timers::runDue();
    EXPECT_EQ(ticks, 1);
}
