/*
 * Feeds surface sizes, presses, touches and keys into a Stage and checks the scale matrix, the
 * reported size and the events that come out. Positions go in as surface pixels and are turned
 * into stage coordinates before a target is looked up, so with scale 2 a press at 20 lands at 10.
 * PointerLog listens on the stage and keeps one line per event that reaches it, which lets a test
 * compare a whole gesture, order included, in one go. The touch input mode is static state shared
 * between tests, so the tests that change it end with a reset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display/Multitouch.h"
#include "platform/display/Stage.h"

using namespace platform;

namespace {
void expectRect(const Rect& r, Rect want) {
    EXPECT_NEAR(r.x, want.x, 1e-9);
    EXPECT_NEAR(r.y, want.y, 1e-9);
    EXPECT_NEAR(r.width, want.width, 1e-9);
    EXPECT_NEAR(r.height, want.height, 1e-9);
}

// The fill has alpha 0 but still gives the container an area that presses can hit; an empty
// container would have none. The name ends up after the "@" in the log lines.
std::shared_ptr<Container> pad(const char* name, double x, double y, double w, double h) {
    auto c = Container::create();
    c->setName(S(name));
    c->graphics().beginFill(0, 0);
    c->graphics().drawRect(0, 0, w, h);
    c->setX(x);
    c->setY(y);
    return c;
}

// "type@name" for every pointer event heard on the stage (target phase and bubbling).
struct PointerLog {
    std::vector<std::string> lines;
    // The listeners keep this object's address, so the log must stay alive and unmoved while the
    // stage dispatches pointer events.
    void watch(Stage& stage) {
        for (const char16_t* t : {MouseEvent::MOUSE_DOWN, MouseEvent::MOUSE_UP, MouseEvent::CLICK,
                                  MouseEvent::MOUSE_MOVE, MouseEvent::MOUSE_WHEEL, TouchEvent::TOUCH_BEGIN,
                                  TouchEvent::TOUCH_MOVE, TouchEvent::TOUCH_END, TouchEvent::TOUCH_TAP})
            stage.addEventListener(t, [this](Event& e) {
                std::string line =
                    toUtf8(e.type()) + "@" + toUtf8(static_cast<DisplayObject*>(e.target())->name());
                // The cast gives null for a mouse event, so only touch lines get the "#id" suffix,
                // with "p" for the primary finger: "touchBegin@a#7p" against "mouseDown@a".
                if (auto* t = e.as<TouchEvent>())
                    line += "#" + std::to_string(t->touchPointID) + (t->isPrimaryTouchPoint ? "p" : "");
                lines.push_back(line);
            });
    }
};
}  // namespace

TEST(Stage, ShowAllOnAWiderScreen) {
    auto stage = Stage::create(800, 600);
    stage->setSurfaceSize(1600, 800);
    Matrix m = stage->stageToSurface();
    // The smaller ratio wins: 1600/800 is 2 but 800/600 is 4/3, so the height fills the surface
    // and the width has room to spare.
    EXPECT_NEAR(m.a, 800.0 / 600, 1e-12);
    EXPECT_EQ(m.a, m.d);
    // The spare width is 1600 - 1066.67 = 533.33 pixels, half on either side. In stage units half
    // is 266.67 / (4/3) = 200, hence the visible rectangle from -200 to 1000.
    EXPECT_NEAR(m.tx, (1600 - 800 * (800.0 / 600)) / 2, 1e-9);
    EXPECT_EQ(m.ty, 0);
    expectRect(stage->visibleRect(), {-200, 0, 1200, 600});
    // In this mode the stage keeps reporting its design size, whatever the surface measures.
    EXPECT_EQ(stage->stageWidth(), 800);
    EXPECT_EQ(stage->stageHeight(), 600);
    Point p = stage->surfaceToStage(m.tx + m.a * 100, m.a * 50);
    EXPECT_NEAR(p.x, 100, 1e-9);
    EXPECT_NEAR(p.y, 50, 1e-9);
}

TEST(Stage, ShowAllOnATallerScreen) {
    auto stage = Stage::create(768, 1024);
    stage->setSurfaceSize(1536, 4096);
    Matrix m = stage->stageToSurface();
    // Ratios are 1536/768 = 2 and 4096/1024 = 4, so 2 is used; the picture is 2048 high and (4096
    // - 2048) / 2 = 1024 pixels stay free above it.
    EXPECT_EQ(m.a, 2);
    EXPECT_EQ(m.tx, 0);
    EXPECT_EQ(m.ty, 1024);
    expectRect(stage->visibleRect(), {0, -512, 768, 2048});
    // The spare room is reachable: a press above the design area lands at a negative y.
    Point p = stage->surfaceToStage(0, 0);
    EXPECT_EQ(p.y, -512);
}

TEST(Stage, NoScaleMeasuresPixelsAndResizeNotices) {
    auto stage = Stage::create(768, 1024);
    int resizes = 0;
    stage->addEventListener(Event::RESIZE, [&](Event&) { ++resizes; });
    stage->setSurfaceSize(768, 1024);
    EXPECT_EQ(resizes, 0);  // no change, no notice
    stage->setScaleMode(ScaleMode::NoScale);
    EXPECT_EQ(resizes, 0);  // the reported size is the same
    stage->setSurfaceSize(1080, 1920);
    EXPECT_EQ(resizes, 1);
    EXPECT_EQ(stage->stageWidth(), 1080);
    EXPECT_EQ(stage->stageHeight(), 1920);
    expectRect(stage->visibleRect(), {0, 0, 1080, 1920});
    EXPECT_EQ(stage->stageToSurface(), Matrix{});
    // Going back reports 768 by 1024 again instead of 1080 by 1920, so the mode change alone sends
    // a notice.
    stage->setScaleMode(ScaleMode::ShowAll);
    EXPECT_EQ(resizes, 2);
    EXPECT_EQ(stage->stageWidth(), 768);
}

TEST(Stage, MouseDownUpClickAndMoves) {
    auto stage = Stage::create(200, 100);
    stage->setName(u"stage");
    stage->setSurfaceSize(400, 200);  // scale 2
    auto a = pad("a", 0, 0, 50, 50), b = pad("b", 100, 0, 50, 50);
    stage->addChild(a);
    stage->addChild(b);
    PointerLog log;
    log.watch(*stage);
    double localX = -1;
    a->addEventListener(MouseEvent::MOUSE_DOWN, [&](Event& e) { localX = e.as<MouseEvent>()->localX; });
    bool outside = false;
    a->addEventListener(MouseEvent::RELEASE_OUTSIDE, [&](Event&) { outside = true; });

    // Surface (20, 20) is stage (10, 10), inside pad a, which sits at the origin; its localX is
    // therefore 10. The move and the release at (40, 40) stay on a at (20, 20), so a click follows
    // the release.
    stage->pointerDown(20, 20);
    stage->pointerMove(40, 40);
    stage->pointerUp(40, 40);
    EXPECT_EQ(localX, 10);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"mouseDown@a", "mouseMove@a", "mouseUp@a", "click@a"}));
    EXPECT_EQ(stage->pointer(), (Point{20, 20}));
    EXPECT_EQ(a->mouseX(), 20);

    log.lines.clear();
    stage->pointerDown(20, 20);
    // 220 / 2 = 110 falls in b, which spans 100 to 150. The mouse up goes to the object under the
    // pointer, while a, the one pressed, hears of it through RELEASE_OUTSIDE.
    stage->pointerUp(220, 20);  // released over b: no click
    stage->wheel(380, 180, 3);  // nothing there: the stage
    EXPECT_EQ(log.lines, (std::vector<std::string>{"mouseDown@a", "mouseUp@b", "mouseWheel@stage"}));
    // PointerLog doesn't watch RELEASE_OUTSIDE, so it is checked through its own flag and is
    // absent from the lines above.
    EXPECT_TRUE(outside);
}

TEST(Stage, TouchPointsWithIds) {
    Multitouch::setInputMode(MultitouchInputMode::TouchPoint);
    auto stage = Stage::create(200, 100);
    stage->setName(u"stage");
    auto a = pad("a", 0, 0, 50, 50), b = pad("b", 100, 0, 50, 50);
    stage->addChild(a);
    stage->addChild(b);
    PointerLog log;
    log.watch(*stage);
    stage->pointerDown(10, 10, 7);   // primary: also mouse events
    stage->pointerDown(110, 10, 8);  // second finger: touch only
    stage->pointerMove(120, 10, 8);
    stage->pointerMove(1, 1, 99);  // unknown touch: ignored
    stage->pointerUp(120, 10, 8);
    stage->pointerUp(10, 10, 7);
    // For the primary finger the touch event comes before its mouse counterpart, and a tap follows
    // the touch end when the finger lifts from the pad it went down on. Finger 8 moves from 110 to
    // 120 but never leaves b, so it still taps.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"touchBegin@a#7p", "mouseDown@a", "touchBegin@b#8", "touchMove@b#8",
                                        "touchEnd@b#8", "touchTap@b#8", "touchEnd@a#7p", "touchTap@a#7p",
                                        "mouseUp@a", "click@a"}));
    // After every finger is lifted the next one is primary again.
    log.lines.clear();
    stage->pointerDown(110, 10, 9);
    EXPECT_EQ(log.lines.at(0), "touchBegin@b#9p");
    Multitouch::reset();
}

TEST(Stage, TouchPointsAreHeardOnlyInTouchPointMode) {
    Multitouch::reset();
    EXPECT_EQ(Multitouch::inputMode(), MultitouchInputMode::Gesture);
    EXPECT_FALSE(Multitouch::supportsTouchEvents());
    EXPECT_FALSE(Multitouch::supportsGestureEvents());
    EXPECT_EQ(Multitouch::maxTouchPoints(), 0);
    auto stage = Stage::create(200, 100);
    stage->setName(u"stage");
    auto a = pad("a", 0, 0, 50, 50);
    stage->addChild(a);
    PointerLog log;
    log.watch(*stage);
    // Gesture (and None): the primary finger works as the mouse, a second one is not heard.
    for (auto mode : {MultitouchInputMode::Gesture, MultitouchInputMode::None}) {
        Multitouch::setInputMode(mode);
        log.lines.clear();
        stage->pointerDown(10, 10, 1);
        // Nothing lies at (110, 10) here, so a second finger that was heard would add lines ending
        // in "@stage" to the log.
        stage->pointerDown(110, 10, 2);
        stage->pointerMove(20, 10, 1);
        stage->pointerUp(110, 10, 2);
        stage->pointerUp(20, 10, 1);
        EXPECT_EQ(log.lines, (std::vector<std::string>{"mouseDown@a", "mouseMove@a", "mouseUp@a", "click@a"}));
    }
    Multitouch::setFacts(true, true, 5);
    EXPECT_TRUE(Multitouch::supportsTouchEvents());
    EXPECT_EQ(Multitouch::maxTouchPoints(), 5);
    Multitouch::reset();
}

TEST(Stage, PressedObjectRemovedBeforeRelease) {
    auto stage = Stage::create(100, 100);
    auto a = pad("a", 0, 0, 50, 50);
    stage->addChild(a);
    bool clicked = false;
    a->addEventListener(MouseEvent::CLICK, [&](Event&) { clicked = true; });
    // The press takes its own target off the stage, so the release at the same point finds no pad
    // there and a must not get a click.
    a->addEventListener(MouseEvent::MOUSE_DOWN, [&](Event&) { stage->removeChild(a); });
    stage->pointerDown(10, 10);
    stage->pointerUp(10, 10);
    EXPECT_FALSE(clicked);
}

TEST(Stage, KeysGoToFocusAndBubble) {
    auto stage = Stage::create(100, 100);
    auto holder = Container::create();
    auto field = Container::create();
    holder->addChild(field);
    stage->addChild(holder);
    std::vector<std::string> log;
    stage->addEventListener(KeyboardEvent::KEY_DOWN, [&](Event& e) {
        // Tells the two routes apart: without a focus the stage itself is the target, with one the
        // event starts at the field and bubbles up through holder.
        log.push_back(e.target() == stage.get() ? "stage" : "bubbled");
        if (e.as<KeyboardEvent>()->keyCode == Keyboard::BACK) e.preventDefault();
    });
    field->addEventListener(FocusEvent::FOCUS_IN, [&](Event&) { log.push_back("focusIn"); });
    field->addEventListener(FocusEvent::FOCUS_OUT, [&](Event&) { log.push_back("focusOut"); });
    // The result is true unless a listener prevented the default, which the listener above does
    // for BACK alone.
    EXPECT_TRUE(stage->key(KeyboardEvent::KEY_DOWN, Keyboard::SPACE));
    stage->setFocus(field.get());
    EXPECT_FALSE(stage->key(KeyboardEvent::KEY_DOWN, Keyboard::BACK));
    holder->removeChild(field);  // focus never points at an object off the stage
    EXPECT_EQ(stage->focus(), nullptr);
    stage->key(KeyboardEvent::KEY_DOWN, Keyboard::ENTER);
    // The list has no "focusOut": taking the field off the stage clears the focus without that
    // event. The last key then goes to the stage again.
    EXPECT_EQ(log, (std::vector<std::string>{"stage", "focusIn", "bubbled", "stage"}));

    {
        // setFocus gets a bare pointer and temp has no other owner, so the object dies at the
        // closing brace and focus() must not hand back its old address.
        auto temp = Container::create();
        stage->setFocus(temp.get());
    }
    EXPECT_EQ(stage->focus(), nullptr);  // a destroyed object leaves the focus
}
