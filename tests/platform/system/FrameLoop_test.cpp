/*
 * Steps the shared frame loop by hand on a virtual clock and compares string logs, counters and
 * playheads with the exact outcome expected. A typical test puts clips on a stage, hands the stage
 * to the loop and calls step or run. Timeline children come from a factory callback that runs
 * during the playhead move, so a log can show where construction falls between frame events and
 * scripts. Callbacks refer to locals of the test body, so the loop must not be stepped between the
 * end of that body and the fixture's reset.
 */
#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Trace.h"
#include "platform/display/Clip.h"
#include "platform/display/Stage.h"
#include "tests/platform/system/SystemFixture.h"

using namespace platform;

using FrameLoopTest = SystemTest;

namespace {
struct Ear : EventDispatcher {};

// Builds a timeline with one child, present from childFrom to the last frame. The factory keeps
// the raw log pointer, so the log must outlive the timeline; null leaves construction unrecorded.
// With (3, 2, &log) the child is first made when the playhead reaches frame 2.
std::shared_ptr<Timeline> framesWithChild(int total, int childFrom, std::vector<std::string>* log) {
    auto t = std::make_shared<Timeline>();
    t->totalFrames = total;
    Placement p;
    p.depth = 1;
    p.firstFrame = childFrom;
    p.lastFrame = total;
    p.name = u"child";
    p.make = [log] {
        if (log) log->push_back("construct child");
        return std::static_pointer_cast<DisplayObject>(Shape::create());
    };
    p.keys.push_back(KeyFrame{childFrom});
    t->placements.push_back(p);
    return t;
}
}  // namespace

TEST_F(FrameLoopTest, DocumentedOrderOfOneFrame) {
    auto& loop = FrameLoop::instance();
    auto stage = Stage::create(100, 100);
    loop.setStage(stage);
    std::vector<std::string> log;
    auto clip = Clip::create();
    clip->setTimeline(framesWithChild(3, 2, &log));
    stage->addChild(clip);
    for (int f = 1; f <= 3; ++f)
        clip->addFrameScript(f, [&log, f] {
            log.push_back("script " + std::to_string(f));
            // Queued from inside a script, this runs after exitFrame but before the render of the
            // same frame.
            if (f == 1) callLater([&log] { log.push_back("call later"); });
        });
    auto ear = std::make_shared<Ear>();
    ear->addEventListener(Event::ENTER_FRAME, [&](Event&) { log.push_back("enterFrame"); });
    ear->addEventListener(Event::EXIT_FRAME, [&](Event&) { log.push_back("exitFrame"); });
    loop.onRender = [&](Stage&) { log.push_back("render"); };
    bool polled = false;
    auto poll = loop.addPoller([&] {
        if (!polled) log.push_back("poll");
        polled = true;
    });
    loop.post([&] { log.push_back("input"); });
    // At 30 frames a second a step moves the clock 33.3 ms, so a 10 ms timer is already due in the
    // first frame, behind the polled and posted work.
    setTimeout([&] { log.push_back("timer"); }, 10);

    loop.step();
    EXPECT_EQ(log, (std::vector<std::string>{"poll", "input", "timer", "enterFrame", "script 1", "exitFrame",
                                             "call later", "render"}));
    log.clear();
    loop.step();
    EXPECT_EQ(log,
              (std::vector<std::string>{"enterFrame", "construct child", "script 2", "exitFrame", "render"}));
    EXPECT_EQ(clip->currentFrame(), 2);
    EXPECT_EQ(loop.frameCount(), 2u);
    EXPECT_NEAR(Clock::now(), 2000.0 / 30, 1e-9);
    loop.removePoller(poll);
}

TEST_F(FrameLoopTest, OnlyClipsOnTheStageAdvance) {
    auto& loop = FrameLoop::instance();
    auto stage = Stage::create(100, 100);
    loop.setStage(stage);
    auto on = Clip::create(), off = Clip::create(), nested = Clip::create();
    on->setTimeline(framesWithChild(5, 5, nullptr));
    off->setTimeline(framesWithChild(5, 5, nullptr));
    nested->setTimeline(framesWithChild(5, 5, nullptr));
    auto holder = Container::create();
    holder->addChild(nested);
    stage->addChild(on);
    stage->addChild(holder);
    // The first step only shows frame 1, so three steps end on frame 3. The nested clip advances
    // although its direct parent is a plain container.
    loop.run(3);
    EXPECT_EQ(on->currentFrame(), 3);
    EXPECT_EQ(nested->currentFrame(), 3);
    EXPECT_EQ(off->currentFrame(), 1);
    // A clip put on the stage shows its first frame and runs its scripts before it moves on.
    int firstScripts = 0;
    off->addFrameScript(1, [&] { ++firstScripts; });
    stage->addChild(off);
    loop.step();
    EXPECT_EQ(off->currentFrame(), 1);
    EXPECT_EQ(firstScripts, 1);
    loop.step();
    EXPECT_EQ(off->currentFrame(), 2);

    // One taken off the stage by an earlier clip's script in the same pass is passed over.
    auto remover = Clip::create(), gone = Clip::create();
    remover->setTimeline(framesWithChild(5, 5, nullptr));
    gone->setTimeline(framesWithChild(5, 5, nullptr));
    auto goneHolder = Container::create();
    goneHolder->addChild(gone);
    stage->addChild(remover);
    stage->addChild(goneHolder);
    int goneScripts = 0;
    // Both playheads move before the scripts run. On the second step both clips reach frame 2,
    // then this script takes the holder off the stage: the other clip's script is skipped and its
    // playhead stays on 2.
    remover->addFrameScript(2, [&] { stage->removeChild(goneHolder.get()); });
    gone->addFrameScript(2, [&] { ++goneScripts; });
    loop.run(3);
    EXPECT_EQ(goneScripts, 0);
    EXPECT_EQ(gone->currentFrame(), 2);
    EXPECT_EQ(remover->currentFrame(), 3);
}

TEST_F(FrameLoopTest, ChildClipsPlacedThisFrameRunTheirFirstScripts) {
    auto& loop = FrameLoop::instance();
    auto stage = Stage::create(100, 100);
    loop.setStage(stage);
    int childScripts = 0;
    auto t = std::make_shared<Timeline>();
    t->totalFrames = 2;
    Placement p;
    p.depth = 1;
    p.firstFrame = 2;
    p.lastFrame = 2;
    // Runs while the parent's playhead moves to frame 2. The script pass of that same frame must
    // pick up the new clip, whose own playhead is still on 1.
    p.make = [&] {
        auto c = Clip::create();
        c->setTimeline(framesWithChild(4, 4, nullptr));
        c->addFrameScript(1, [&] { ++childScripts; });
        return std::static_pointer_cast<DisplayObject>(c);
    };
    p.keys.push_back(KeyFrame{2});
    t->placements.push_back(p);
    auto parent = Clip::create();
    parent->setTimeline(t);
    stage->addChild(parent);
    loop.run(2);
    EXPECT_EQ(parent->currentFrame(), 2);
    ASSERT_EQ(parent->numChildren(), 1);
    EXPECT_EQ(childScripts, 1);
    EXPECT_EQ(std::dynamic_pointer_cast<Clip>(parent->getChildAt(0))->currentFrame(), 1);
}

// Six handlers throw, from the poller to the renderer, and four steps must still give four
// exitFrame notices and four renders. The exceptions end up as trace text instead of reaching the
// test.
TEST_F(FrameLoopTest, FaultyHandlersNeverStopTheLoop) {
    auto& loop = FrameLoop::instance();
    auto stage = Stage::create(100, 100);
    loop.setStage(stage);
    auto clip = Clip::create();
    clip->setTimeline(framesWithChild(3, 3, nullptr));
    clip->addFrameScript(2, [] { throw std::runtime_error("script fault"); });
    stage->addChild(clip);
    auto ear = std::make_shared<Ear>();
    ear->addEventListener(Event::ENTER_FRAME, [](Event&) { throw std::runtime_error("enterFrame fault"); });
    int exits = 0;
    ear->addEventListener(Event::EXIT_FRAME, [&](Event&) { ++exits; });
    setInterval([] { throw std::logic_error("timer fault"); }, 1);
    loop.addPoller([] { throw std::runtime_error("poller fault"); });
    loop.post([] { throw std::runtime_error("posted fault"); });
    int renders = 0;
    loop.onRender = [&](Stage&) {
        ++renders;
        throw std::runtime_error("render fault");
    };
    TraceCapture capture;
    loop.run(4);
    EXPECT_EQ(exits, 4);
    EXPECT_EQ(renders, 4);
    EXPECT_EQ(clip->currentFrame(), 1);  // 1, 2, 3, then round to 1
    for (const char* f :
         {"script fault", "enterFrame fault", "timer fault", "poller fault", "posted fault", "render fault"})
        EXPECT_TRUE(capture.contains(f)) << f;
}

TEST_F(FrameLoopTest, WorkPostedFromAnotherThreadRunsInTheNextFrame) {
    auto& loop = FrameLoop::instance();
    std::vector<int> got;
    // The callbacks run on the thread that steps the loop, so the vector needs no lock. Joining
    // first puts all 100 posts in the queue before the step.
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) loop.post([&got, i] { got.push_back(i); });
    });
    worker.join();
    loop.step();
    ASSERT_EQ(got.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(got[i], i);
}

TEST_F(FrameLoopTest, FrameIntervalFollowsTheStage) {
    auto& loop = FrameLoop::instance();
    EXPECT_NEAR(loop.frameInterval(), 1000.0 / 30, 1e-9);
    auto stage = Stage::create(10, 10);
    stage->frameRate = 60;
    loop.setStage(stage);
    EXPECT_NEAR(loop.frameInterval(), 1000.0 / 60, 1e-9);
    // No interval can be computed from a rate of 0, so the loop falls back to the 30 frames a
    // second it uses without a stage.
    stage->frameRate = 0;
    EXPECT_NEAR(loop.frameInterval(), 1000.0 / 30, 1e-9);
}

namespace {
// Frame 1 stops, frame 2 logs: a clip that is played moves to frame 2 and logs its name.
std::shared_ptr<Clip> loggingClip(std::vector<std::string>& log, const std::string& name) {
    auto c = Clip::create();
    auto t = std::make_shared<Timeline>();
    t->totalFrames = 3;
    c->setTimeline(t);
    // The clip owns its script, so the script holds a raw pointer; a shared pointer here would
    // make the clip keep itself alive.
    c->addFrameScript(1, [c = c.get(), &log, name] {
        log.push_back(name + " 1");
        c->stop();
    });
    c->addFrameScript(2, [&log, name] { log.push_back(name + " 2"); });
    return c;
}
}  // namespace

TEST_F(FrameLoopTest, ClipsStepInDisplayListOrderAndStillOnesCostNothing) {
    // Made in one order, placed in another: the steps follow the display list, parents before
    // their children, however many clips there are (few are sorted, many are walked).
    for (int extra : {0, 60}) {
        SCOPED_TRACE(extra);
        // SetUp runs once per test, not per round, so the second round needs its own reset.
        resetAll();
        auto& loop = FrameLoop::instance();
        auto stage = Stage::create(100, 100);
        loop.setStage(stage);
        std::vector<std::string> log;
        auto c = loggingClip(log, "c"), b = loggingClip(log, "b"), a = loggingClip(log, "a");
        auto inner = loggingClip(log, "a.inner");
        stage->addChild(a);
        a->addChild(inner);
        stage->addChild(b);
        // Inserting at 0 puts c ahead of a, so the display list reads c, a, a.inner, b though the
        // clips were created as c, b, a, a.inner.
        stage->addChildAt(c, 0);
        for (int i = 0; i < extra; ++i) stage->addChild(Clip::create());
        loop.step();
        EXPECT_EQ(log, (std::vector<std::string>{"c 1", "a 1", "a.inner 1", "b 1"}));
        // All stopped on frame 1 with their scripts run: nothing left for the loop to visit.
        EXPECT_TRUE(Clip::withSteps().empty());
        log.clear();
        loop.run(5);
        EXPECT_TRUE(log.empty());
        inner->play();
        c->play();
        loop.step();
        EXPECT_EQ(log, (std::vector<std::string>{"c 2", "a.inner 2"}));
        EXPECT_EQ(Clip::withSteps().size(), 2u);
        // Restacked while they play: the frames after step them in the new order.
        log.clear();
        // The last index puts c behind a.inner. Frame 3 has no script, so the log shows only the
        // wrap to frame 1, where both clips log and stop themselves.
        stage->setChildIndex(c.get(), stage->numChildren() - 1);
        loop.run(2);  // frame 3, then round to frame 1
        EXPECT_EQ(log, (std::vector<std::string>{"a.inner 1", "c 1"}));
        inner->stop();
        c->stop();
        EXPECT_TRUE(Clip::withSteps().empty());
    }
}

TEST_F(FrameLoopTest, AClipPlayedDuringThePlayheadPassMovesWhenItComesLater) {
    // A child placed by one clip's playhead plays two stopped clips: the one after it in the
    // display list moves in the same frame, the one before it at the next, as with a walk of
    // the whole list.
    auto& loop = FrameLoop::instance();
    auto stage = Stage::create(100, 100);
    loop.setStage(stage);
    std::vector<std::string> log;
    auto before = loggingClip(log, "before"), after = loggingClip(log, "after");
    auto t = std::make_shared<Timeline>();
    t->totalFrames = 2;
    Placement p;
    p.depth = 1;
    p.firstFrame = p.lastFrame = 2;
    // Called in the playhead pass of the second step, as the placer enters frame 2. The pass has
    // gone by the earlier clip and has yet to reach the later one.
    p.make = [&] {
        before->play();
        after->play();
        return std::static_pointer_cast<DisplayObject>(Shape::create());
    };
    p.keys.push_back(KeyFrame{2});
    t->placements.push_back(p);
    auto placer = Clip::create();
    placer->setTimeline(t);
    // With two frames in all, the placer would otherwise wrap to 1 on the next step and leave its
    // child's range.
    placer->addFrameScript(2, [&] { placer->stop(); });
    stage->addChild(before);
    stage->addChild(placer);
    stage->addChild(after);
    loop.step();
    log.clear();
    loop.step();
    EXPECT_EQ(placer->currentFrame(), 2);
    EXPECT_EQ(before->currentFrame(), 1);
    EXPECT_EQ(after->currentFrame(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"after 2"}));
    loop.step();
    EXPECT_EQ(before->currentFrame(), 2);
}

TEST_F(FrameLoopTest, ARedrawAskedByAnEventIsDrawnRightAfterIt) {
    auto& loop = FrameLoop::instance();
    auto stage = Stage::create(100, 100);
    loop.setStage(stage);
    std::vector<std::string> log;
    loop.onRedrawAfterEvent = [&](Stage&) { log.push_back("redraw"); };
    loop.onRender = [&](Stage&) { log.push_back("render"); };
    auto ear = std::make_shared<Ear>();
    ear->addEventListener(Event::ENTER_FRAME, [&](Event&) {
        log.push_back("enterFrame");
        loop.requestRedrawAfterEvent();  // not an event's handler: the frame draws anyway
    });
    loop.post([&] {
        log.push_back("move");
        loop.requestRedrawAfterEvent();
    });
    // This second item shows that the redraw follows the item that asked for it and does not wait
    // for the queue to empty.
    loop.post([&] { log.push_back("key"); });
    loop.step();
    EXPECT_EQ(log, (std::vector<std::string>{"move", "redraw", "key", "enterFrame", "render"}));
    EXPECT_EQ(loop.redrawsAfterEvents(), 1u);

    // Between frames, a window host runs its input at once; inside a frame it waits for step 1.
    log.clear();
    loop.post([&] {
        log.push_back("move");
        loop.requestRedrawAfterEvent();
    });
    loop.runPostedNow();
    EXPECT_EQ(log, (std::vector<std::string>{"move", "redraw"}));
    log.clear();
    // Posts and asks for an immediate run from inside a frame. The item must stay queued, so this
    // step's log lacks its text and the redraw count remains 2.
    ear->addEventListener(Event::EXIT_FRAME, [&](Event&) {
        loop.post([&] { log.push_back("posted in the frame"); });
        loop.runPostedNow();
    });
    loop.step();
    EXPECT_EQ(log, (std::vector<std::string>{"enterFrame", "render"}));
    EXPECT_EQ(loop.redrawsAfterEvents(), 2u);
}

namespace {
// Allocations made while counting is on, from any thread.
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace

// The replaceable allocation functions, counting: memory from malloc goes back to free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    // The replacement serves the whole test program, so the flag keeps other code's allocations
    // out of the total. The library's array form of new calls this one by default and is counted
    // too.
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may answer a size of 0 with null, which would look like a failure here, so at least
    // one byte is requested.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

TEST_F(FrameLoopTest, AFrameWhereNothingIsMadeAllocatesNothing) {
    // Clips that play on (a tween), objects listening for the frame notices, a repeating timer
    // and a poller: once they run, a frame reuses all it needs.
    auto& loop = FrameLoop::instance();
    auto stage = Stage::create(100, 100);
    loop.setStage(stage);
    auto t = std::make_shared<Timeline>();
    t->totalFrames = 10;
    Placement p;
    p.depth = 1;
    p.firstFrame = 1;
    p.lastFrame = 10;
    p.make = [] { return std::static_pointer_cast<DisplayObject>(Shape::create()); };
    // The child spans all ten frames, so a clip that wraps from 10 to 1 can keep it. The counted
    // run passes that point twice, and a shape made there would show in the total.
    p.keys = {KeyFrame{1, 0, 0}, KeyFrame{10, 90, 0}};
    t->placements.push_back(p);
    std::vector<std::shared_ptr<Clip>> clips;
    for (int i = 0; i < 3; ++i) {
        auto clip = Clip::create();
        clip->setTimeline(t);
        stage->addChild(clip);
        clips.push_back(clip);
    }
    int notices = 0, ticks = 0, polls = 0;
    std::vector<std::shared_ptr<Ear>> ears;
    for (int i = 0; i < 4; ++i) {
        auto ear = std::make_shared<Ear>();
        ear->addEventListener(Event::ENTER_FRAME, [&](Event&) { ++notices; });
        ear->addEventListener(Event::EXIT_FRAME, [&](Event&) { ++notices; });
        ears.push_back(ear);
    }
    setInterval([&] { ++ticks; }, 30);
    loop.addPoller([&] { ++polls; });
    // Warm-up: the children are placed and first-use allocations happen before counting starts.
    loop.run(5);
    gAllocations = 0;
    gCounting = true;
    loop.run(20);
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    // Four objects with two notices each make 8 a frame, over 5 + 20 = 25 frames.
    EXPECT_EQ(notices, 25 * 8);
    EXPECT_GT(ticks, 10);
    EXPECT_EQ(polls, 25);
    // After 25 frames on a ten-frame timeline the playhead is on (25 - 1) % 10 + 1 = 5.
    EXPECT_NE(clips[0]->currentFrame(), 1);
}
