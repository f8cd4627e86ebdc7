/*
 * Drives Clip through small hand-built timelines and checks the frame, children and transforms
 * that result. A test fills a Timeline with placements, labels or actions, hands it over with
 * install(), then moves the playhead with tick() or a goto. A tick runs scripts only if some are
 * due, while a goto called from outside a script places children and runs the scripts before it
 * returns. Script and listener lambdas append to a log, so that order can be compared as one list.
 * Child pointers kept from earlier frames show whether an instance survived.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Trace.h"
#include "platform/display/Clip.h"
#include "platform/display/Stage.h"

using namespace platform;

namespace {
// One displayed frame for a single clip: advance, then the frame's scripts.
void tick(Clip& c) {
    if (c.advancePlayhead()) c.runFrameScripts();
}

// Builds a placement spanning frames first to last, both included, with a single key on its first
// frame. The factory makes a new 10 by 10 square at each call and counts the calls through made,
// so the int behind made must stay alive as long as the factory can be called; null skips the
// counting.
Placement placement(int depth, int first, int last, const char* name, int* made = nullptr) {
    Placement p;
    p.depth = depth;
    p.firstFrame = first;
    p.lastFrame = last;
    p.name = S(name);
    p.make = [made] {
        if (made) ++*made;
        auto s = Shape::create();
        s->graphics().beginFill(0);
        s->graphics().drawRect(0, 0, 10, 10);
        return std::static_pointer_cast<DisplayObject>(s);
    };
    p.keys.push_back(KeyFrame{first});
    return p;
}

// Fill t before calling install(), because install() already places the children of frame 1.
// child() gives null while no child of that name is in the clip.
struct TimelineClip {
    std::shared_ptr<Timeline> t = std::make_shared<Timeline>();
    std::shared_ptr<Clip> clip = Clip::create();
    std::vector<std::string> log;
    void install() { clip->setTimeline(t); }
    std::shared_ptr<DisplayObject> child(const char* name) { return clip->getChildByName(S(name)); }
};
}  // namespace

TEST(Clip, PlacedChildKeepsIdentityAcrossItsSpan) {
    TimelineClip tc;
    tc.t->totalFrames = 5;
    int madeA = 0, madeB = 0;
    // The deeper placement is listed first, so the index checked further down follows from depth
    // and not from list order.
    tc.t->placements.push_back(placement(2, 2, 4, "a", &madeA));
    tc.t->placements.push_back(placement(1, 1, 5, "b", &madeB));
    tc.install();
    EXPECT_TRUE(tc.clip->isPlaying());
    EXPECT_EQ(tc.clip->currentFrame(), 1);
    EXPECT_EQ(tc.child("a"), nullptr);
    ASSERT_NE(tc.child("b"), nullptr);
    auto b = tc.child("b");

    tick(*tc.clip);  // frame 1's scripts run before the playhead moves
    EXPECT_EQ(tc.clip->currentFrame(), 1);
    tick(*tc.clip);
    EXPECT_EQ(tc.clip->currentFrame(), 2);
    auto a = tc.child("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(madeA, 1);
    EXPECT_EQ(tc.clip->getChildIndex(a.get()), 1);  // deeper placement in front
    tick(*tc.clip);
    tick(*tc.clip);
    EXPECT_EQ(tc.clip->currentFrame(), 4);
    EXPECT_EQ(tc.child("a"), a);
    EXPECT_EQ(madeA, 1);
    tick(*tc.clip);
    EXPECT_EQ(tc.child("a"), nullptr);
    // The local a still owns the removed object, so its parent can be read here, and no later
    // instance can share its address in the comparison below.
    EXPECT_EQ(a->parent(), nullptr);
    tick(*tc.clip);  // wraps to frame 1
    EXPECT_EQ(tc.clip->currentFrame(), 1);
    tick(*tc.clip);
    EXPECT_NE(tc.child("a"), a);  // a new span, a new instance
    EXPECT_EQ(madeA, 2);
    EXPECT_EQ(tc.child("b"), b);  // never left its span
    EXPECT_EQ(madeB, 1);
}

TEST(Clip, ChildrenPlacedAroundCodeChildren) {
    TimelineClip tc;
    tc.t->totalFrames = 3;
    tc.t->placements.push_back(placement(1, 1, 3, "low"));
    tc.t->placements.push_back(placement(5, 2, 3, "high"));
    tc.install();
    auto mine = Container::create();
    tc.clip->addChild(mine);
    // Frame 2 brings in high at depth 5: it goes right above low, at index 1, and pushes the child
    // added by code from index 1 to 2.
    tc.clip->gotoAndStop(2);
    ASSERT_EQ(tc.clip->numChildren(), 3);
    EXPECT_EQ(tc.clip->getChildAt(0)->name(), u"low");
    EXPECT_EQ(tc.clip->getChildAt(1)->name(), u"high");
    EXPECT_EQ(tc.clip->getChildAt(2), mine);
    tc.clip->gotoAndStop(1);
    EXPECT_EQ(tc.clip->numChildren(), 2);  // the code child stays
}

// Children entering together are placed by depth against what the container holds at that
// moment, also when a listener of one of them has reordered it.
TEST(Clip, ChildrenEnteringTogetherStackByDepthAfterAListenerMovesOthers) {
    TimelineClip tc;
    tc.t->totalFrames = 2;
    tc.t->placements.push_back(placement(10, 1, 2, "top"));
    for (int d = 1; d <= 4; ++d) tc.t->placements.push_back(placement(d, 2, 2, ("p" + std::to_string(d)).c_str()));
    tc.install();
    tc.clip->addChild(Container::create());  // a code child, on top
    tc.clip->addEventListener(Event::ADDED, [&](Event& e) {
        if (static_cast<DisplayObject*>(e.target())->name() != u"p2") return;
        // p2 keeps its index and "top" comes first: p3 and p4 go in front of it.
        tc.clip->removeChild(tc.child("p1").get());
        tc.clip->setChildIndex(tc.child("top").get(), 0);
    });
    // Before this the clip holds top and the code child. p1 and p2 go below top, giving p1, p2,
    // top, code child; the listener then leaves top, p2, code child. p3 and p4 still go below top,
    // whose depth 10 is greater than theirs, so they land at indices 0 and 1.
    tc.clip->gotoAndStop(2);
    std::vector<std::string> order;
    for (auto& c : tc.clip->children()) order.push_back(toUtf8(c->name()));
    EXPECT_EQ(order, (std::vector<std::string>{"p3", "p4", "top", "p2", ""}));
}

TEST(Clip, LabelsAndGotos) {
    TimelineClip tc;
    tc.t->totalFrames = 10;
    tc.t->labels = {{u"intro", 1}, {u"home", 4}, {u"end", 9}};
    tc.install();
    EXPECT_EQ(tc.clip->currentLabel(), u"intro");
    tc.clip->gotoAndStop(u"home");
    EXPECT_EQ(tc.clip->currentFrame(), 4);
    EXPECT_FALSE(tc.clip->isPlaying());
    EXPECT_EQ(tc.clip->currentFrameLabel(), u"home");
    tc.clip->gotoAndPlay(6);
    EXPECT_TRUE(tc.clip->isPlaying());
    // currentLabel() gives the nearest label at or before the frame, so frame 6 still answers home
    // from frame 4, while currentFrameLabel() needs a label on exactly this frame.
    EXPECT_EQ(tc.clip->currentLabel(), u"home");
    EXPECT_EQ(tc.clip->currentFrameLabel(), u"");
    EXPECT_EQ(tc.clip->frameOfLabel(u"end"), 9);
    EXPECT_EQ(tc.clip->frameOfLabel(u"nope"), 0);
    EXPECT_EQ(tc.clip->currentLabels().size(), 3u);
    {
        TraceCapture capture;
        // An unknown label is reported to the trace and changes neither the frame nor the playing
        // state.
        tc.clip->gotoAndStop(u"nope");
        EXPECT_TRUE(capture.contains("nope"));
    }
    EXPECT_EQ(tc.clip->currentFrame(), 6);
    EXPECT_TRUE(tc.clip->isPlaying());
    tc.clip->gotoAndStop(99);  // clamped to the last frame
    EXPECT_EQ(tc.clip->currentFrame(), 10);
    // Stepping does not wrap: on frame 10 of 10 nextFrame() stays put. After prevFrame() and
    // play(), the two ticks go from 9 to 10 and then to 1.
    tc.clip->nextFrame();
    EXPECT_EQ(tc.clip->currentFrame(), 10);
    tc.clip->prevFrame();
    EXPECT_EQ(tc.clip->currentFrame(), 9);
    tc.clip->play();
    tick(*tc.clip);
    tick(*tc.clip);
    EXPECT_EQ(tc.clip->currentFrame(), 1);  // playing wraps round
}

TEST(Clip, FrameScriptsRunOnTheirFrameInOrder) {
    TimelineClip tc;
    tc.t->totalFrames = 6;
    tc.t->actions[3] = {FrameAction{FrameAction::Kind::Dispatch, 0, u"reached3"}};
    tc.t->actions[5] = {FrameAction{FrameAction::Kind::Stop, 0, {}}};
    tc.install();
    auto& log = tc.log;
    tc.clip->addEventListener(u"reached3", [&](Event&) { log.push_back("artwork 3"); });
    for (int f = 1; f <= 6; ++f)
        tc.clip->addFrameScript(f, [&, f] {
            log.push_back("code " + std::to_string(f) + " at " + std::to_string(tc.clip->currentFrame()));
        });
    tc.clip->addFrameScript(4, nullptr);  // removed again
    // Ticks 1 to 5 run the scripts of frames 1 to 5, where frame 4 has none left and frame 3 runs
    // its timeline action before its code script. The stop on frame 5 does not keep that frame's
    // own code script from running. Ticks 6 to 8 find nothing due, so code 5 is logged once.
    for (int i = 0; i < 8; ++i) tick(*tc.clip);
    EXPECT_EQ(log, (std::vector<std::string>{"code 1 at 1", "code 2 at 2", "artwork 3", "code 3 at 3",
                                             "code 5 at 5"}));
    EXPECT_EQ(tc.clip->currentFrame(), 5);  // the artwork's stop held it
    EXPECT_FALSE(tc.clip->isPlaying());
}

TEST(Clip, GotoFromCodeRunsScriptsAtOnceAndFromAScriptAfterIt) {
    TimelineClip tc;
    tc.t->totalFrames = 8;
    tc.t->labels = {{u"jump", 6}};
    int madeLate = 0;
    tc.t->placements.push_back(placement(1, 6, 8, "late", &madeLate));
    tc.install();
    auto& log = tc.log;
    tc.clip->addFrameScript(2, [&] {
        // A goto made inside a script is held until that script returns, so the next line still
        // reads frame 2. Only then does the clip move to 6, place late and run 6's script, all
        // before the outer gotoAndPlay(2) returns.
        tc.clip->gotoAndStop(u"jump");
        log.push_back("rest of 2 at " + std::to_string(tc.clip->currentFrame()));
    });
    tc.clip->addFrameScript(
        6, [&] { log.push_back("6 sees late: " + std::to_string(tc.child("late") != nullptr)); });
    tc.clip->addFrameScript(7, [&] { log.push_back("7"); });

    tc.clip->gotoAndStop(7);  // from outside: placed and run before returning
    EXPECT_EQ(log, (std::vector<std::string>{"7"}));
    EXPECT_NE(tc.child("late"), nullptr);
    // Leaving the span of late drops the instance, so the later arrival on frame 6 makes a second
    // one and madeLate ends at 2.
    tc.clip->gotoAndStop(1);
    EXPECT_EQ(tc.child("late"), nullptr);

    log.clear();
    tc.clip->gotoAndPlay(2);
    EXPECT_EQ(log, (std::vector<std::string>{"rest of 2 at 2", "6 sees late: 1"}));
    EXPECT_EQ(tc.clip->currentFrame(), 6);
    // The inner gotoAndStop() takes effect after the outer gotoAndPlay(), so the clip ends up
    // stopped.
    EXPECT_FALSE(tc.clip->isPlaying());
    EXPECT_EQ(madeLate, 2);
}

TEST(Clip, ArtworkGotoActionsAndRunawayLoopsStop) {
    TimelineClip tc;
    tc.t->totalFrames = 4;
    tc.t->labels = {{u"loop", 2}};
    tc.t->actions[3] = {FrameAction{FrameAction::Kind::GotoAndPlay, 0, u"loop"}};
    tc.install();
    for (int i = 0; i < 7; ++i) tick(*tc.clip);
    // 1 (scripts), 2, 3 -> loop to 2, 3 -> 2 ...
    EXPECT_LE(tc.clip->currentFrame(), 3);
    EXPECT_NE(tc.clip->currentFrame(), 4);

    TimelineClip bad;
    bad.t->totalFrames = 3;
    bad.install();
    // Each script sends the clip to the other's frame, so the held gotos would follow one another
    // without end. The clip gives up at some point and traces a message, which lets the outer call
    // return.
    bad.clip->addFrameScript(2, [&] { bad.clip->gotoAndStop(3); });
    bad.clip->addFrameScript(3, [&] { bad.clip->gotoAndStop(2); });
    TraceCapture capture;
    bad.clip->gotoAndStop(2);  // must come back
    EXPECT_TRUE(capture.contains("frame scripts keep changing the frame"));
}

TEST(Clip, ThrowingScriptDoesNotStopTheOthers) {
    TimelineClip tc;
    tc.t->totalFrames = 2;
    tc.t->actions[1] = {FrameAction{FrameAction::Kind::Stop, 0, {}}};
    tc.install();
    // The exception is caught inside runFrameScripts() and its text goes to the trace; the stop
    // action of the same frame still takes effect.
    tc.clip->addFrameScript(1, [] { throw std::runtime_error("script fault"); });
    TraceCapture capture;
    tc.clip->runFrameScripts();
    EXPECT_FALSE(tc.clip->isPlaying());
    EXPECT_TRUE(capture.contains("script fault"));
}

TEST(Clip, LinearTweens) {
    TimelineClip tc;
    tc.t->totalFrames = 9;
    Placement p = placement(1, 1, 9, "mover");
    // The fields run frame, x, y, scaleX, scaleY, rotation, alpha, and whether to tween towards
    // the next key. Between keys 1 and 5, frame 2 is a quarter of the way: x = 0.25 * 100 = 25 and
    // scaleY = 1 + 0.25 * 2 = 1.5. The key on 5 does not tween, so frame 6 holds its values and
    // frame 7 jumps.
    p.keys = {KeyFrame{1, 0, 0, 1, 1, 0, 1, true}, KeyFrame{5, 100, -40, 2, 3, 90, 0, false},
              KeyFrame{7, 10, 10, 1, 1, 0, 1, false}};
    tc.t->placements.push_back(p);
    tc.install();
    auto m = tc.child("mover");
    struct Want {
        int frame;
        double x, y, sx, sy, rot, alpha;
    };
    // The last row goes back from frame 9 to 4: the values depend on the frame asked for and not
    // on the way there.
    const Want wants[] = {
        {1, 0, 0, 1, 1, 0, 1},      {2, 25, -10, 1.25, 1.5, 22.5, 0.75}, {3, 50, -20, 1.5, 2, 45, 0.5},
        {5, 100, -40, 2, 3, 90, 0}, {6, 100, -40, 2, 3, 90, 0},          {7, 10, 10, 1, 1, 0, 1},
        {9, 10, 10, 1, 1, 0, 1},    {4, 75, -30, 1.75, 2.5, 67.5, 0.25},
    };
    for (const Want& w : wants) {
        tc.clip->gotoAndStop(w.frame);
        SCOPED_TRACE(w.frame);
        EXPECT_EQ(tc.child("mover"), m);
        EXPECT_NEAR(m->x(), w.x, 1e-9);
        EXPECT_NEAR(m->y(), w.y, 1e-9);
        EXPECT_NEAR(m->scaleX(), w.sx, 1e-9);
        EXPECT_NEAR(m->scaleY(), w.sy, 1e-9);
        EXPECT_NEAR(m->rotation(), w.rot, 1e-9);
        EXPECT_NEAR(m->alpha(), w.alpha, 1e-9);
    }
}

TEST(Clip, CodeTakesOverAChildsTransform) {
    TimelineClip tc;
    tc.t->totalFrames = 5;
    Placement p = placement(1, 1, 5, "mover");
    p.keys = {KeyFrame{1, 0, 0, 1, 1, 0, 1, true}, KeyFrame{5, 100, 0, 1, 1, 0, 1}};
    tc.t->placements.push_back(p);
    Placement still = placement(2, 1, 5, "still");
    tc.t->placements.push_back(still);
    tc.install();
    auto m = tc.child("mover");
    tc.clip->gotoAndStop(2);
    EXPECT_NEAR(m->x(), 25, 1e-9);
    // Setting one property from code takes the whole transform away from the timeline: x would be
    // 75 on frame 4 but stays at 25.
    m->setY(7);
    tc.clip->gotoAndStop(4);
    EXPECT_NEAR(m->x(), 25, 1e-9);  // no longer animated
    EXPECT_NEAR(m->y(), 7, 1e-9);

    // A child the timeline has nothing new to say about keeps a fade made by code.
    auto s = tc.child("still");
    tc.clip->gotoAndStop(1);
    tc.clip->play();
    tick(*tc.clip);
    s->setAlpha(0.3);
    tick(*tc.clip);
    EXPECT_DOUBLE_EQ(s->alpha(), 0.3);
}

TEST(Clip, MasksByDepth) {
    TimelineClip tc;
    tc.t->totalFrames = 2;
    Placement content = placement(1, 1, 2, "content");
    // The mask is named by depth: content is masked by whichever child stands at depth 3, and by
    // nothing once that child has left.
    content.maskDepth = 3;
    tc.t->placements.push_back(content);
    tc.t->placements.push_back(placement(3, 1, 1, "maskLayer"));
    tc.install();
    EXPECT_EQ(tc.child("content")->mask(), tc.child("maskLayer"));
    EXPECT_TRUE(tc.child("maskLayer")->isMask());
    tc.clip->gotoAndStop(2);  // the mask layer ends on frame 1
    EXPECT_EQ(tc.child("content")->mask(), nullptr);
}

TEST(Clip, StageNoticesForPlacedChildren) {
    auto stage = Stage::create(100, 100);
    TimelineClip tc;
    tc.t->totalFrames = 3;
    tc.t->placements.push_back(placement(1, 2, 2, "blink"));
    tc.install();
    stage->addChild(tc.clip);
    std::vector<std::string> log;
    // Both listeners are added after the clip is on the stage, so the log holds only what the two
    // gotos cause. The notices are sent to the child and reach the clip by bubbling, hence
    // target() and not currentTarget() for the name.
    tc.clip->addEventListener(Event::ADDED, [&](Event& e) {
        log.push_back("added " + toUtf8(static_cast<DisplayObject*>(e.target())->name()));
    });
    tc.clip->addEventListener(Event::REMOVED, [&](Event& e) {
        log.push_back("removed " + toUtf8(static_cast<DisplayObject*>(e.target())->name()));
    });
    tc.clip->gotoAndStop(2);
    EXPECT_EQ(tc.child("blink")->stage(), stage.get());
    tc.clip->gotoAndStop(3);
    EXPECT_EQ(log, (std::vector<std::string>{"added blink", "removed blink"}));
}

TEST(Clip, WithoutTimeline) {
    auto c = Clip::create();
    EXPECT_EQ(c->totalFrames(), 1);
    EXPECT_EQ(c->currentFrame(), 1);
    EXPECT_FALSE(c->isPlaying());
    int ran = 0;
    c->addFrameScript(1, [&] { ++ran; });
    EXPECT_TRUE(c->advancePlayhead());  // frame 1's scripts are due
    c->runFrameScripts();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(c->advancePlayhead());
    // With nothing due, even a direct call does not run the script again.
    c->runFrameScripts();
    EXPECT_EQ(ran, 1);
    // A clip without a timeline has one frame, so 3 is clamped to 1.
    c->gotoAndPlay(3);
    EXPECT_EQ(c->currentFrame(), 1);
    EXPECT_EQ(c->currentLabel(), u"");
}
