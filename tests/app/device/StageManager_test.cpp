// Screen fitting of a 400 x 600 design stage: the visible area, deltas and scale for many
// screens, the iOS bars and their sampled colours, the polls, forced and unforced checks, and
// the resize notice.
#include <cmath>

#include "DeviceTestEnv.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/host/headless/HeadlessHost.h"

using platform::PlatformInfo;
using platform::PlatformKind;
using platform::Rect;
using platform::Shape;
using stageManager::StageManager;
using stageManager::StageManagerEvent;

namespace {

// Fits the 400 x 600 design stage to surfaces of many sizes and compares the rectangles, deltas
// and scale that StageManager works out, then steps frames to see when it measures again. start()
// prepares the platform, the descriptor and the host, and adds its listeners before StageManager
// is set up, so that resized and resizing also hold what set-up sends. Rectangles are in design
// units and surfaces in pixels. StageManager is reached through static calls, so a test that tries
// several cases resets the run before each.
constexpr double kThird = 65.0 / 3;  // the band under a tall screen's notch

// The tolerance is there because values such as 65 / 3 have no exact binary form; the trace says
// which rectangle failed.
void expectRect(const Rect& actual, const Rect& expected, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

// Coordinates are design units and may lie outside the 400 x 600 stage, since a tall screen shows
// more than that. The fill is opaque, so pixels can be compared exactly.
std::shared_ptr<Shape> band(double x, double y, double w, double h, uint32_t colour) {
    auto s = Shape::create();
    s->graphics().beginFill(colour);
    s->graphics().drawRect(x, y, w, h);
    s->graphics().endFill();
    return s;
}

class StageManagerTest : public DeviceEnvTest {
  protected:
    // A host with a surface of w x h pixels (also the full screen), on the given kind.
    void start(PlatformKind kind, int w, int h, bool fullScreen = true, double debugW = 0, double debugH = 0,
               bool setUpNow = true) {
        // Kind and descriptor come before the host and the set-up, because the fitting depends on
        // both: the same 320 x 568 iOS screen gets a bar or none by the fullScreen setting.
        PlatformInfo::setKind(kind);
        useDescriptor("1.0.0", fullScreen ? "true" : "false");
        host = std::make_unique<platform::HeadlessHost>(400, 600, w, h);
        DevicePrefrence::setUp();
        // Added before setUp, or its first notice would be missed. The listeners hold this
        // fixture, and a second start() without a reset between would record each notice twice.
        StageManager::eventDispatcher().addEventListener(
            StageManagerEvent::STAGE_RESIZED,
            [this](platform::Event& e) { resized.push_back(e.as<StageManagerEvent>()->stageRectangle); });
        StageManager::eventDispatcher().addEventListener(
            StageManagerEvent::STAGE_RESIZING,
            [this](platform::Event& e) { resizing.push_back(e.as<StageManagerEvent>()->stageRectangle); });
        if (setUpNow) StageManager::setUp(host->stagePtr(), debugW, debugH);
    }
    // The surface and the full screen change together, as on a phone turned round.
    void screen(int w, int h) {
        // Surface and full screen are separate values. Unforced checks follow the full screen
        // only, so a test that changes just the surface stands for a resized window.
        host->setSurfaceSize(w, h);
        host->stage().fullScreenWidth = w;
        host->stage().fullScreenHeight = h;
    }
    // Takes surface pixels, not design units, and renders afresh for each call, so it shows the
    // stage as it is now.
    uint32_t pixel(int x, int y) { return host->render().getPixel(x, y); }

    std::unique_ptr<platform::HeadlessHost> host;
    std::vector<Rect> resized, resizing;
};

// The rows below fill this in member order. The factor is surface pixels per design unit when
// there are no bars; with bars it belongs to the second, inner pass.
struct FitCase {
    const char* name;
    PlatformKind kind;
    int w, h;
    bool fullScreen, debugIPhoneX;
    double factor;
    Rect rect, visible, delta;
    bool bars;
};

TEST_F(StageManagerTest, FittingTable) {
    const auto D = PlatformKind::Desktop, A = PlatformKind::Android, I = PlatformKind::IOS;
    // Without bars the factor is the smaller of w / 400 and h / 600. For "taller", 800 / 400 is 2
    // and 1600 / 600 is 2.67, so it is 2 and the visible height is 1600 / 2 = 800. The delta is
    // 800 - 600 = 200, and half of it lies above the design, at y -100.
    const FitCase cases[] = {
        {"taller",
         D,
         800,
         1600,
         true,
         false,
         2,
         {0, 0, 400, 800},
         {0, -100, 400, 800},
         {0, 0, 0, 200},
         false},
        {"wider",
         D,
         1200,
         600,
         true,
         false,
         1,
         {0, 0, 1200, 600},
         {-400, 0, 1200, 600},
         {0, 0, 800, 0},
         false},
        {"equal", D, 400, 600, true, false, 1, {0, 0, 400, 600}, {0, 0, 400, 600}, {0, 0, 0, 0}, false},
        {"same shape, larger",
         D,
         800,
         1200,
         true,
         false,
         2,
         {0, 0, 400, 600},
         {0, 0, 400, 600},
         {0, 0, 0, 0},
         false},
        {"tiny", D, 40, 60, true, false, 0.1, {0, 0, 400, 600}, {0, 0, 400, 600}, {0, 0, 0, 0}, false},
        {"tiny and wide",
         D,
         3,
         2,
         true,
         false,
         2.0 / 600,
         {0, 0, 900, 600},
         {-250, 0, 900, 600},
         {0, 0, 500, 0},
         false},
        {"android status bar room",
         A,
         320,
         568,
         false,
         false,
         0.8,
         {0, 0, 400, 710},
         {0, -55, 400, 710},
         {0, 0, 0, 110},
         false},
        // Tall iPhone: bars over the notch and the home indicator, inner pass on 400 x 791.67.
        {"ios tall",
         I,
         400,
         900,
         true,
         false,
         1,
         {0, kThird, 400, 792},
         {0, -96 + kThird, 400, 792},
         {0, kThird / 2, 0, 192},
         true},
        {"ios status bar",
         I,
         320,
         568,
         false,
         false,
         1,
         {0, 40, 400, 670},
         {0, 5, 400, 670},
         {0, 20, 0, 70},
         true},
        {"ios full screen, no status bar",
         I,
         320,
         568,
         true,
         false,
         0.8,
         {0, 0, 400, 710},
         {0, -55, 400, 710},
         {0, 0, 0, 110},
         false},
        {"ios wide landscape",
         I,
         1300,
         600,
         true,
         false,
         1,
         {0, 0, 1300, 600},
         {-450, 0, 1300, 600},
         {0, 0, 900, 0},
         false},
        {"desktop as a tall iPhone",
         D,
         400,
         900,
         true,
         true,
         1,
         {0, kThird, 400, 792},
         {0, -96 + kThird, 400, 792},
         {0, kThird / 2, 0, 192},
         true},
        // Forced status bar: inner pass on 400 x 560 gives 429 x 600.
        {"desktop forced status bar",
         D,
         800,
         1200,
         true,
         true,
         560.0 / 600,
         {0, 40, 429, 600},
         {-14.5, 40, 429, 600},
         {0, 20, 29, 0},
         true},
    };
    // With bars the fit runs twice. For "ios status bar", 320 x 568 first gives 400 x 710; the 40
    // units of the bar leave 400 x 670, which fits with factor 1. The delta is 70, so the area
    // starts at -35 + 40 = 5, and the delta's y is half the bar, 20.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetRun();
        resized.clear();
        // The set-up result depends on this flag, so it is assigned before start().
        StageManager::DebugIPhoneX = c.debugIPhoneX;
        start(c.kind, c.w, c.h, c.fullScreen);
        EXPECT_TRUE(StageManager::isSatUp());
        EXPECT_NEAR(StageManager::stageScaleFactor(), c.factor, 1e-12);
        expectRect(StageManager::stageRect(), c.rect, "stageRect");
        expectRect(StageManager::stageVisibleArea(), c.visible, "stageVisibleArea");
        expectRect(StageManager::stageDelta(), c.delta, "stageDelta");
        expectRect(StageManager::stageOldRect(), {0, 0, 400, 600}, "stageOldRect");
        EXPECT_EQ(StageManager::isIphoneX(), c.bars);
        // The extra is 65 whenever there is a bar, also in the rows where the bar is the 40-unit
        // status bar.
        EXPECT_EQ(StageManager::iPhoneXExtra(), c.bars ? 65 : 0);
        ASSERT_EQ(resized.size(), 1u);
        // The notice mixes units: its corner is minus half the deltas, in design units, but its
        // size is the surface in pixels. For "taller" that is 0, -100, 800, 1600.
        expectRect(resized[0], {-c.delta.width / 2, -c.delta.height / 2, double(c.w), double(c.h)}, "notice");
        host.reset();
    }
}

TEST_F(StageManagerTest, DebugSizeReplacesTheMeasuredOneOnlyWhenBothAreSet) {
    struct Case {
        double w, h, visibleWidth, visibleHeight;
    };
    // Visible sizes round halves up.
    for (auto c : {Case{500, 600, 500, 600}, Case{0, 500, 400, 800}, Case{400.5, 600, 401, 600}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        resetRun();
        // 500 x 600 fits with factor 1 and stays as it is. With one side 0 the measured 800 x 1600
        // counts and gives 400 x 800. A width of 400.5 rounds up to 401.
        start(PlatformKind::Desktop, 800, 1600, true, c.w, c.h);
        EXPECT_EQ(StageManager::stageRect().width, c.visibleWidth);
        EXPECT_EQ(StageManager::stageRect().height, c.visibleHeight);
        host.reset();
    }
}

TEST_F(StageManagerTest, ResolutionControlIsRefused) {
    // The last argument holds back the set-up, so that the test can make the call itself while the
    // listeners are already in place.
    start(PlatformKind::Desktop, 400, 600, true, 0, 0, false);
    try {
        StageManager::setUp(host->stagePtr(), 0, 0, false, true);
        FAIL() << "resolution control must throw";
    } catch (const platform::TextError& e) {
        EXPECT_EQ(e.text(), u"activateResolutionControll is not working yet.");
    }
    // The refusal comes before any fitting, so no notice was sent.
    EXPECT_TRUE(resized.empty());
}

TEST_F(StageManagerTest, BarsTakeTheSampledColoursAndStayOnTop) {
    PlatformInfo::setKind(PlatformKind::IOS);
    host = std::make_unique<platform::HeadlessHost>(400, 600, 400, 900);
    // Dark content at the top (made lighter for the bar), blue over the bottom band only.
    auto content = band(-200, -200, 800, 1400, 0x102005);
    host->stage().addChild(content);
    host->stage().addChild(band(-200, 650, 800, 70, 0x3366CC));
    StageManager::setUp(host->stagePtr());
    ASSERT_TRUE(StageManager::isIphoneX());
    // Each channel of the dark content is raised by 0x22: 0x10 to 0x32, 0x20 to 0x42, 0x05 to
    // 0x27.
    EXPECT_EQ(pixel(200, 20), 0x324227u);   // top bar (design y -130)
    EXPECT_EQ(pixel(200, 450), 0x102005u);  // content
    EXPECT_EQ(pixel(200, 890), 0x3366CCu);  // bottom bar, where the blue band no longer reaches

    auto& stage = host->stage();
    auto top = stage.getChildAt(stage.numChildren() - 2), bottom = stage.getChildAt(stage.numChildren() - 1);
    // A new child would normally be the topmost. The checks after it need the bars to be the last
    // two again, in the same order.
    stage.addChild(band(0, 0, 10, 10, 0xFF0000));
    EXPECT_EQ(stage.getChildAt(stage.numChildren() - 2), top);
    EXPECT_EQ(stage.getChildAt(stage.numChildren() - 1), bottom);

    // Unforced polls only refresh the colours, from the content beside the bars.
    StageManager::StopControllStageSize(true);
    // The same shape is drawn anew instead of a child being added, so the new colour must come
    // from the polls and not from an addition to the stage.
    content->graphics().clear();
    content->graphics().beginFill(0x884422);
    content->graphics().drawRect(-200, -200, 800, 1400);
    content->graphics().endFill();
    host->step(2);
    // This lighter colour is taken over unchanged, unlike the dark one before.
    EXPECT_EQ(pixel(200, 20), 0x884422u);
    EXPECT_EQ(resized.size(), 0u);  // not listening here; nothing else changed either
}

TEST_F(StageManagerTest, AForcedStatusBarReachesTheStageWithTheNextAddition) {
    StageManager::DebugIPhoneX = true;
    start(PlatformKind::Desktop, 800, 1200);
    auto& stage = host->stage();
    EXPECT_TRUE(StageManager::isIphoneX());
    // The rectangles already allow for the bar, but the bar itself is not on the stage until
    // something is added.
    EXPECT_EQ(stage.numChildren(), 0);
    auto added = band(0, 0, 10, 10, 0xFF0000);
    stage.addChild(added);
    // The added shape and the bar, which goes above it.
    ASSERT_EQ(stage.numChildren(), 2);
    EXPECT_EQ(stage.getChildAt(0), added);
    // Drawn by the first pass (visible 400 wide, top at 0): 40 units and the edge margins.
    Rect bar = stage.getChildAt(1)->getBounds(&stage);
    EXPECT_NEAR(bar.x, -10, 1e-9);
    EXPECT_NEAR(bar.y, -10, 1e-9);
    EXPECT_NEAR(bar.width, 420, 1e-9);
    // From -10 to 42: the 40 units of the bar, 10 above it and 2 below. The width is 400 with 10
    // on either side, not the 429 of the second pass.
    EXPECT_NEAR(bar.height, 52, 1e-9);
}

TEST_F(StageManagerTest, ADesktopWindowResizeReachesTheRectanglesWithOneNoticePerChange) {
    start(PlatformKind::Desktop, 800, 1600);
    ASSERT_EQ(resized.size(), 1u);
    host->step(200);  // well past the first 5000 ms: the desktop is measured on every forced check
    EXPECT_EQ(resized.size(), 1u);
    // Every measurement sends a resizing event, while the resized notice follows only a changed
    // result. That is how the test can count over 100 measurements and still one notice.
    size_t measurements = resizing.size();
    EXPECT_GT(measurements, 100u);

    host->setSurfaceSize(1200, 600);
    host->step(2);
    ASSERT_EQ(resized.size(), 2u);
    expectRect(resized[1], {-400, 0, 1200, 600}, "notice");
    expectRect(StageManager::stageRect(), {0, 0, 1200, 600}, "stageRect");
    expectRect(StageManager::stageVisibleArea(), {-400, 0, 1200, 600}, "stageVisibleArea");
    // The measurement began under the old fitting: its half deltas, no size.
    bool sawOld = false;
    // NaN is unequal even to itself, so the size needs isnan. The loop starts at the count taken
    // before the resize, because earlier measurements began under the same fitting and would match
    // as well.
    for (size_t i = measurements; i < resizing.size(); ++i)
        sawOld |= resizing[i].y == -100 && std::isnan(resizing[i].width) && std::isnan(resizing[i].height);
    EXPECT_TRUE(sawOld);
    // Another second of polls at the same size must not repeat the notice.
    host->step(30);
    EXPECT_EQ(resized.size(), 2u);
}

TEST_F(StageManagerTest, UnforcedChecksReactOnlyToAChangeOfTheScreen) {
    start(PlatformKind::Desktop, 800, 1600, false);
    // From here on the checks are unforced, until the call with false further down.
    StageManager::StopControllStageSize(true);
    host->setSurfaceSize(1200, 600);  // the window changes, the screen does not
    host->step(5);
    EXPECT_EQ(resized.size(), 1u);
    EXPECT_EQ(StageManager::stageRect().width, 400);

    // Now the full screen changes as well, and the fit follows: 600 / 600 = 1 is the smaller
    // factor, which gives 600 x 600.
    screen(600, 600);
    host->step(2);
    ASSERT_EQ(resized.size(), 2u);
    expectRect(StageManager::stageRect(), {0, 0, 600, 600}, "after the screen changed");

    host->setSurfaceSize(1200, 600);
    // No frame runs between the new surface size and this call, so it is the return to forced
    // checks that brings the third notice.
    StageManager::StopControllStageSize(false);
    host->step(2);
    ASSERT_EQ(resized.size(), 3u);
    EXPECT_EQ(StageManager::stageRect().width, 1200);
}

TEST_F(StageManagerTest, APhoneIsMeasuredOnlyDuringItsFirstFiveSeconds) {
    start(PlatformKind::Android, 320, 568, false);
    host->step(30);  // one second
    screen(568, 320);
    // A little over a second of frames, so that at least one of this platform's one-second polls
    // falls in it.
    host->step(40);
    ASSERT_EQ(resized.size(), 2u);
    // 320 / 600 is the smaller factor, and 568 divided by it is 1065.
    expectRect(StageManager::stageRect(), {0, 0, 1065, 600}, "turned within 5 s");

    host->step(150);  // past 5000 ms, deltas not 0
    screen(320, 568);
    host->step(40);
    EXPECT_EQ(resized.size(), 2u);
    expectRect(StageManager::stageRect(), {0, 0, 1065, 600}, "turned later: the last measurement stands");
}

TEST_F(StageManagerTest, NothingHappensWhileTheAppIsInactive) {
    start(PlatformKind::Desktop, 800, 1600);
    // While inactive, the frames still step but no check runs. The new size is not lost: the first
    // polls after activation find it and send the one notice.
    platform::Application::instance().deactivate();
    host->setSurfaceSize(1200, 600);
    host->step(5);
    EXPECT_EQ(resized.size(), 1u);
    platform::Application::instance().activate();
    host->step(2);
    EXPECT_EQ(resized.size(), 2u);
}

TEST_F(StageManagerTest, AZeroPixelSizeIsLoggedAndNotFitted) {
    start(PlatformKind::Desktop, 800, 1600);
    platform::TraceCapture log;
    // A width of 0 would make the factor 0, and the visible size is found by dividing by it. The
    // size is refused and the last fitting stays in force.
    host->setSurfaceSize(0, 600);
    host->step(2);
    EXPECT_TRUE(log.contains("nothing is fitted"));
    EXPECT_EQ(resized.size(), 1u);
    expectRect(StageManager::stageRect(), {0, 0, 400, 800}, "kept");
    // A usable size afterwards is fitted as usual, so the refusal leaves no lasting state behind.
    host->setSurfaceSize(400, 600);
    host->step(2);
    EXPECT_EQ(resized.size(), 2u);
}

TEST_F(StageManagerTest, PollsEvery30MsOnIOSAndTheDesktopElseEverySecond) {
    struct Case {
        PlatformKind kind;
        size_t least, most;
    };
    // The first poll comes at once after set-up, then one per interval.
    for (auto [kind, least, most] : {Case{PlatformKind::Desktop, 28, 35}, Case{PlatformKind::IOS, 28, 35},
                                     Case{PlatformKind::Android, 2, 2}}) {
        SCOPED_TRACE(platform::toUtf8(PlatformInfo::kindName(kind)));
        resetRun();
        resizing.clear();
        start(kind, 400, 600, false);
        // Taken after set-up, so the measurement made there is not counted as a poll.
        size_t before = resizing.size();
        // One second of frames: a forced check measures at each poll (deltas are 0).
        host->step(30);
        size_t measured = resizing.size() - before;
        // Android must match exactly: one poll at once and one a second later. The 30 ms kinds get
        // a range, since about 33 polls fall due in a second and the exact number depends on how
        // they line up with the frames.
        EXPECT_GE(measured, least);
        EXPECT_LE(measured, most);
        host.reset();
    }
}

}  // namespace
