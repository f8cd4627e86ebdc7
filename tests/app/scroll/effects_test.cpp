// Fades and timeline stepping on the frame loop, and the busy indicator of the app's artwork.
#include "ScrollTestEnv.h"

#include <functional>
#include <vector>

#include "app/brimlow/ui/elements/PreLoader.h"
#include "platform/events/InputEvents.h"

using brimlow::ui::elements::PreLoader;
using platform::Clip;
using platform::Container;
using platform::DisplayObject;

namespace {

class EffectsTest : public ScrollTest {
  protected:
    // Frames from the start of a fade to its callback (0: never called within 60 frames).
    int framesToEnd(double startAlpha, bool in, double step) {
        auto target = Container::create();
        target->setAlpha(startAlpha);
        int frame = 0, done = 0;
        auto count = host->stage().addEventListener(platform::Event::ENTER_FRAME, [&](platform::Event&) { ++frame; });
        auto end = [&] { done = frame; };
        if (in)
            AnimData::fadeIn(target, end, step);
        else
            AnimData::fadeOut(target, end, step);
        frames(60);
        host->stage().removeEventListener(count);
        EXPECT_DOUBLE_EQ(target->alpha(), in ? 1 : 0);
        return done;
    }
};

// Every clip of the indicator with the frame it shows and whether it plays.
std::vector<std::pair<int, bool>> timelines(Clip& top) {
    std::vector<std::pair<int, bool>> all{{top.currentFrame(), top.isPlaying()}};
    std::function<void(Container&)> walk = [&](Container& c) {
        for (auto& child : c.children()) {
            if (auto* clip = dynamic_cast<Clip*>(child.get())) all.push_back({clip->currentFrame(), clip->isPlaying()});
            if (auto* box = dynamic_cast<Container*>(child.get())) walk(*box);
        }
    };
    walk(top);
    return all;
}

bool anyPlaying(Clip& top) {
    for (auto& [frame, playing] : timelines(top))
        if (playing) return true;
    return false;
}

}  // namespace

TEST_F(EffectsTest, AFadeEndsOnTheFrameItsStepsIntend) {
    struct Case {
        double start;
        bool in;
        double step;
        int frames;
    } cases[] = {
        {0, true, 0, 20},        // the default step, 0.05
        {0, true, 0.2, 5},       {1, false, 0.334, 3}, {1, true, 0, 1},  // already there: the next frame
        {0, false, 0.1, 1},      {1, false, -0.25, 4}, {0, true, -0.25, 4},  // the sign is ignored
        {0.5, false, 0.1, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(framesToEnd(c.start, c.in, c.step), c.frames)
            << "from " << c.start << (c.in ? " in" : " out") << " by " << c.step;
}

TEST_F(EffectsTest, AStartedFadeReplacesTheOldOneAndACallbackMayFadeAgain) {
    auto target = Container::create();
    target->setAlpha(0);
    int first = 0, outs = 0;
    AnimData::fadeIn(target, [&] { ++first; });
    frames(3);
    EXPECT_NEAR(target->alpha(), 0.15, 1e-9) << "the fade runs off the display list too";
    // The second fade starts from where the first got to; the first never calls back.
    AnimData::fadeIn(target, [&](std::shared_ptr<DisplayObject> t) {
        AnimData::fadeOut(t, [&] { ++outs; }, 0.5);
    }, 0.85);
    frames(1);
    EXPECT_DOUBLE_EQ(target->alpha(), 1);
    frames(2);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(outs, 1);
    EXPECT_DOUBLE_EQ(target->alpha(), 0);

    AnimData::fadeIn(target, [&] { ++first; });
    frames(2);
    AnimData::cansel(target.get());
    frames(30);
    EXPECT_NEAR(target->alpha(), 0.1, 1e-9);
    EXPECT_EQ(first, 0);
    EXPECT_FALSE(AnimData::isFading(target.get()));
}

TEST_F(EffectsTest, TimelineSteppingStopsAtItsEndAndCanTurnRound) {
    auto clip = framedClip(8);
    clip->gotoAndStop(1);
    AnimData::rewind(clip);
    frames(1);
    EXPECT_EQ(clip->currentFrame(), 1);
    EXPECT_FALSE(AnimData::isStepping(clip.get())) << "one step on the end frame, then it stops";

    clip->gotoAndStop(5);
    AnimData::forward(clip);
    frames(2);
    EXPECT_EQ(clip->currentFrame(), 7);
    AnimData::rewind(clip);
    frames(1);
    EXPECT_EQ(clip->currentFrame(), 6) << "turned round from the next frame on";
    frames(10);
    EXPECT_EQ(clip->currentFrame(), 1);
    EXPECT_FALSE(AnimData::isStepping(clip.get()));
}

TEST_F(EffectsTest, TheBusyIndicatorPlaysOnTheStageAndStopsWhenHiddenOrRemoved) {
    PreLoader::registerClass();
    auto art = appArtwork();
    ASSERT_TRUE(art);
    auto busy = std::dynamic_pointer_cast<PreLoader>(art->createByClass(u"brimlow.ui.elements.PreLoader"));
    ASSERT_TRUE(busy) << "the artwork links a symbol to the indicator";
    ASSERT_GE(timelines(*busy).size(), 3u) << "nested animations";
    busy->setX(384);
    busy->setY(683);

    host->stage().addChild(busy);
    EXPECT_TRUE(anyPlaying(*busy));
    frames(5);
    const auto running = timelines(*busy);

    // Hidden: every animation stops where it stands; shown again: they go on from there.
    busy->setVisible(false);
    EXPECT_FALSE(anyPlaying(*busy));
    frames(7);
    EXPECT_EQ(timelines(*busy), [&] {
        auto stopped = running;
        for (auto& t : stopped) t.second = false;
        return stopped;
    }());
    busy->setVisible(true);
    EXPECT_TRUE(busy->visible());
    frames(3);
    EXPECT_NE(timelines(*busy), running);

    // Removed: stopped. Added again while hidden: it plays, yet draws nothing, so a still
    // screen with a hidden indicator on it stays free; shown: it goes on playing.
    host->stage().removeChild(busy.get());
    EXPECT_FALSE(anyPlaying(*busy));
    busy->setVisible(false);
    host->stage().addChild(busy);
    EXPECT_TRUE(anyPlaying(*busy));
    host->setRenderEachFrame(true);
    frames(1);
    const auto hiddenFrom = timelines(*busy);
    const uint64_t version = platform::displayVersion();
    const uint64_t drawn = host->renderer().framesDrawn();
    frames(12);
    EXPECT_NE(timelines(*busy), hiddenFrom) << "the hidden indicator animates";
    EXPECT_EQ(platform::displayVersion(), version) << "changes inside it never ask for a redraw";
    EXPECT_EQ(host->renderer().framesDrawn(), drawn);
    host->setRenderEachFrame(false);
    busy->setVisible(true);
    EXPECT_TRUE(anyPlaying(*busy));

    // Through the indicator's base type too, as its users hold it.
    std::shared_ptr<DisplayObject> plain = busy;
    plain->setVisible(false);
    EXPECT_FALSE(anyPlaying(*busy));
    plain->setVisible(true);

    // A tap on it reaches what lies beneath.
    auto under = Container::create();
    under->graphics().beginFill(0x000000);
    under->graphics().drawRect(0, 0, 768, 1366);
    under->graphics().endFill();
    host->stage().addChildAt(under, 0);
    int taps = 0;
    under->addEventListener(platform::MouseEvent::CLICK, [&](platform::Event&) { ++taps; });
    host->tapAt(384, 683);
    frames(1);
    EXPECT_EQ(taps, 1);
}
