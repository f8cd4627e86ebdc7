/*
 * Drives the platform without a window, at two levels. In-process tests inject taps, touches and
 * keys into a HeadlessHost, step it, and look at listeners, frame counters and rendered pixels;
 * input and changes take effect only in a later step. The VelandraHeadless and VelandraTerminal
 * tests run the executable through the shell and judge its exit code, output and PNG shots. The
 * idle-frame tests count drawn frames to show that a still stage is not rendered again. Frame loop
 * and multitouch state are global to the process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <set>

#include "platform/core/Trace.h"
#include "platform/display/Clip.h"
#include "platform/display/Multitouch.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/render/Renderer.h"
#include "platform/system/FrameLoop.h"

using namespace platform;

namespace {

// The face is drawn around the origin, so x and y are its centre in the parent's coordinates. The
// counter is captured by reference and must outlive the button.
std::shared_ptr<Container> button(const String& name, double x, double y, int& clicks) {
    auto b = Container::create();
    b->setName(name);
    b->graphics().beginFill(0x7CC6A4);
    b->graphics().drawRoundRect(-50, -20, 100, 40, 40);
    b->graphics().endFill();
    b->setX(x);
    b->setY(y);
    b->addEventListener(MouseEvent::CLICK, [&clicks](Event&) { ++clicks; });
    return b;
}

}  // namespace

TEST(HeadlessHost, TapByNameLandsOnTheNextFrameAtTheObjectsCentre) {
    // A surface of another shape than the design: taps go through the show-all transform.
    for (auto [w, h] : {std::pair{0, 0}, std::pair{375, 667}, std::pair{1200, 800}}) {
        // A surface size of 0 means the design size, as the last check in the loop shows.
        HeadlessHost host(750, 1334, w, h);
        int clicks = 0, decoyClicks = 0;
        auto panel = Container::create();
        panel->setX(100);
        // The scale applies to children only: a button at x 200 lands at 100 + 2 x 200 = 500 on
        // the stage. A tap that ignored the parent's transform would miss it.
        panel->setScaleX(2);
        host.stage().addChild(panel);
        panel->addChild(button(u"ok", 200, 600, clicks));  // stage centre (500, 600)
        host.stage().addChild(button(u"decoy", 100, 100, decoyClicks));
        // Counts on the decoy's counter, so a click on either wrong target is caught by the same
        // check.
        auto hidden = button(u"ok", 100, 1200, decoyClicks);
        hidden->setVisible(false);
        // Index 0 puts it ahead of the panel in child order, so the search cannot succeed simply
        // by meeting the right button first.
        host.stage().addChildAt(hidden, 0);  // an invisible namesake is passed over

        ASSERT_TRUE(host.tap(u"ok"));
        EXPECT_EQ(clicks, 0) << "input waits for the frame's input step";
        host.step();
        EXPECT_EQ(clicks, 1) << w << "x" << h;
        EXPECT_EQ(decoyClicks, 0);
        EXPECT_EQ(host.stage().surfaceWidth(), w ? w : 750);
    }
}

TEST(HeadlessHost, TouchAndKeysArriveInTheNextFramesInputStep) {
    // Touch events are wanted here besides clicks. The mode is global, which is why the test
    // resets it at the end.
    Multitouch::setInputMode(MultitouchInputMode::TouchPoint);
    HeadlessHost host(200, 200, 400, 400);
    int clicks = 0;
    auto b = button(u"b", 100, 100, clicks);
    host.stage().addChild(b);
    std::vector<std::string> seen;
    b->addEventListener(TouchEvent::TOUCH_TAP, [&](Event& e) {
        auto* t = e.as<TouchEvent>();
        seen.push_back("tap " + std::to_string(t->touchPointID) + " " + std::to_string(int(t->stageX)));
    });
    host.stage().addEventListener(KeyboardEvent::KEY_DOWN, [&](Event& e) {
        seen.push_back("key " + std::to_string(e.as<KeyboardEvent>()->keyCode));
    });
    host.tapAt(200, 200, 3);  // surface pixels: the stage centre at scale 2
    host.key(Keyboard::BACK);
    EXPECT_TRUE(seen.empty());
    host.step();
    // Surface x 200 at scale 2 is stage x 100. The touch ID passes through unchanged, and events
    // come in the order they were injected.
    EXPECT_EQ(seen, (std::vector<std::string>{"tap 3 100", "key " + std::to_string(Keyboard::BACK)}));
    Multitouch::reset();
}

TEST(HeadlessHost, TwoInjectedTouchesArriveWithTheirIdsInStageCoordinates) {
    // Clears what an earlier test in the same process may have left in this global state.
    Multitouch::reset();
    Multitouch::setFacts(true, true);
    Multitouch::setInputMode(MultitouchInputMode::TouchPoint);
    HeadlessHost host(200, 200, 400, 400);  // stage units are two surface pixels
    std::vector<std::string> seen;
    for (const char16_t* type : {TouchEvent::TOUCH_BEGIN, TouchEvent::TOUCH_MOVE, TouchEvent::TOUCH_END})
        host.stage().addEventListener(type, [&](Event& e) {
            auto* t = e.as<TouchEvent>();
            seen.push_back(toUtf8(e.type()) + " " + std::to_string(t->touchPointID) + " " +
                           std::to_string(int(t->stageX)) + "," + std::to_string(int(t->stageY)) +
                           (t->isPrimaryTouchPoint ? " p" : ""));
        });
    // Touch 11 starts first and so is the primary one until it ends. Surface 100 becomes stage 50,
    // and 300 becomes 150.
    host.touchBegin(11, 100, 100);
    host.touchBegin(42, 300, 100);
    host.touchMove(42, 300, 300);
    host.touchMove(11, 60, 100);
    host.touchEnd(11, 60, 100);
    host.touchEnd(42, 300, 300);
    host.step();
    // All six events arrive in a single step, in order and not merged. Touch 42 does not become
    // primary when 11 ends before it.
    EXPECT_EQ(seen, (std::vector<std::string>{"touchBegin 11 50,50 p", "touchBegin 42 150,50",
                                              "touchMove 42 150,150", "touchMove 11 30,50 p",
                                              "touchEnd 11 30,50 p", "touchEnd 42 150,150"}));
    Multitouch::reset();
}

TEST(HeadlessHost, UnknownNameIsReportedAndNothingIsQueued) {
    HeadlessHost host(100, 100);
    // Collects trace output while in scope, so it has to exist before the failing tap.
    TraceCapture cap;
    EXPECT_FALSE(host.tap(u"nowhere"));
    EXPECT_TRUE(cap.contains("no visible object named nowhere"));
    EXPECT_EQ(host.find(u"nowhere"), nullptr);
}

TEST(HeadlessHost, StepsTheVirtualClockAndRendersOnlyWhenAsked) {
    HeadlessHost host(200, 100, 400, 200);
    int frames = 0;
    host.stage().addEventListener(Event::ENTER_FRAME, [&](Event&) { ++frames; });
    auto box = Shape::create();
    box->graphics().beginFill(0x336699);
    box->graphics().drawRect(0, 0, 200, 100);
    box->graphics().endFill();
    host.stage().addChild(box);
    // The frame loop is shared by the whole process and its count may not start at zero, so only
    // the difference is compared.
    uint64_t before = FrameLoop::instance().frameCount();
    host.step(12);
    EXPECT_EQ(FrameLoop::instance().frameCount() - before, 12u);
    EXPECT_EQ(frames, 12);
    EXPECT_EQ(host.renderer().image().width(), 0) << "stepping alone renders nothing";
    // The image has the size of the surface, not of the stage: 200 x 100 stage units become 400 x
    // 200 pixels.
    const BitmapData& img = host.render();
    ASSERT_EQ(img.width(), 400);
    ASSERT_EQ(img.height(), 200);
    // Surface pixel (200, 100) is stage point (100, 50), the middle of the box. The fill has no
    // alpha of its own and comes out opaque.
    EXPECT_EQ(img.getPixel32(200, 100), 0xFF336699u);
}

// The executable's headless mode.
namespace {

struct CommandResult {
    // The exit code, or -1 if the process did not end by exiting, for instance after a signal.
    int code;
    std::string out;
};

// Runs without a display unless told otherwise, so no window opens during these tests.
CommandResult velandra(const std::string& args) {
    // ctest runs these tests as parallel processes: each call gets its own output file.
    static int calls = 0;
    std::string outFile = ::testing::TempDir() + "velandra_out_" + std::to_string(getpid()) + "_" +
                          std::to_string(++calls) + ".txt";
    // Unsetting the log variable as well keeps the caller's environment from changing the output
    // under test. The arguments go to the shell as they are, so callers must quote paths
    // themselves. Errors are joined to normal output after the redirect, so both land in the file.
    std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u VELANDRA_LOG '") + VELANDRA_EXE + "' " + args + " >'" +
                      outFile + "' 2>&1";
    // std::system() gives a wait status and not the exit code, so it is unpacked below.
    int st = std::system(cmd.c_str());
    CommandResult r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, {}};
    // If the file cannot be opened, the output stays empty and the exit code is still returned.
    if (FILE* f = std::fopen(outFile.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) r.out.append(buf, n);
        std::fclose(f);
    }
    return r;
}

std::string shotPath(const char* name) {
    std::string p = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
    // Removes a leftover file, so a shot found afterwards must have been written by this run.
    std::filesystem::remove(p);
    return p;
}

}  // namespace

TEST(VelandraHeadless, WritesAShotOfTheStageSize) {
    // Without a size option the shot has the default stage size of 750 x 1334.
    for (auto [size, w, h] : {std::tuple{"", 750, 1334}, std::tuple{"--size 480x320", 480, 320}}) {
        std::string shot = shotPath("velandra_shot.png");
        CommandResult r = velandra(std::string("--demo --headless --frames 30 --shot '") + shot + "' " + size);
        ASSERT_EQ(r.code, 0) << r.out;
        auto img = readPng(shot);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width(), w);
        EXPECT_EQ(img->height(), h);
        std::set<uint32_t> colours;
        // Looks at every 97th pixel, about 10,000 of the million in the default size, which is
        // plenty to count colours.
        for (int i = 0; i < img->width() * img->height(); i += 97) colours.insert(img->data()[i]);
        EXPECT_GT(colours.size(), 20u) << "the frame is not blank";
    }
}

TEST(VelandraHeadless, TapReachesTheButton) {
    std::string plain = shotPath("velandra_plain.png"), tapped = shotPath("velandra_tapped.png");
    ASSERT_EQ(velandra("--demo --headless --frames 5 --shot '" + plain + "'").code, 0);
    // The same command as the plain run apart from the tap, at the same frame count, so a
    // difference between the shots comes from the tap.
    CommandResult r = velandra("--demo --headless --frames 5 --tap button --shot '" + tapped + "'");
    ASSERT_EQ(r.code, 0) << r.out;
    auto a = readPng(plain), b = readPng(tapped);
    ASSERT_TRUE(a && b);
    // The left end of the button face changes colour; the rest of the scene stays.
    EXPECT_NE(a->getPixel32(250, 955), b->getPixel32(250, 955));
    EXPECT_EQ(a->getPixel32(20, 20), b->getPixel32(20, 20));

    CommandResult missing = velandra("--demo --headless --frames 1 --tap nothing");
    // A tap on an unknown name fails the run, so a script using this mode notices a misspelt name.
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.out.find("no visible object named nothing"), std::string::npos) << missing.out;
}

TEST(VelandraHeadless, FlagsAndModes) {
    struct Case {
        const char* args;
        int code;
        const char* says;
    };
    // Exit code 2 goes with command lines that are refused, and 1 with runs that were accepted but
    // then fail, such as a shot that cannot be written.
    for (Case c : {Case{"--help", 0, "--headless"}, Case{"", 1, "no display to open a window on"},
                   Case{"--bogus", 2, "unknown option --bogus"}, Case{"--headless --frames x", 2, "--frames"},
                   Case{"--headless --size 10by10", 2, "--size"}, Case{"--headless --size 0x5", 2, "--size"},
                   Case{"--headless --platform toaster", 2, "--platform"},
                   Case{"--headless --app-dir /no/such/dir", 2, "no such folder"},
                   Case{"--headless --shot", 2, "--shot"},
                   Case{"--headless --frames 1 --shot /no/such/dir/x.png", 1, "cannot write"},
                   Case{"--headless --frames 2 --platform android", 0, ""}}) {
        CommandResult r = velandra(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    }
}

namespace {

// A host that renders every frame as a window does, with a still scene of each kind of thing.
struct IdleScene {
    HeadlessHost host{200, 100};
    std::shared_ptr<Shape> box = Shape::create();
    std::shared_ptr<Container> group = Container::create();
    // Must be declared before the picture: members are initialised in order of declaration, and
    // the picture is built from these pixels.
    std::shared_ptr<BitmapData> pixels = BitmapData::create(8, 8, true, 0xFF336699);
    std::shared_ptr<Bitmap> picture = Bitmap::create(pixels);
    std::shared_ptr<TextField> label = TextField::create();
    std::shared_ptr<Clip> clip = Clip::create();
    // Deliberately never added to the stage, so changes to it should not cause drawing until it
    // masks something that is on the stage.
    std::shared_ptr<DisplayObject> offStage = Shape::create();

    IdleScene() {
        box->graphics().beginFill(0xCC3333);
        box->graphics().drawRect(0, 0, 20, 20);
        box->graphics().endFill();
        group->addChild(box);
        host.stage().addChild(group);
        picture->setX(40);
        host.stage().addChild(picture);
        label->setText(u"salam");
        label->setX(60);
        host.stage().addChild(label);
        // A clip whose only child tweens across frames 1-10, then stops.
        auto t = std::make_shared<Timeline>();
        t->totalFrames = 10;
        Placement p;
        p.depth = 1;
        p.lastFrame = 10;
        // Called to build the child when the timeline places it, so the shape is made anew and not
        // shared. The cast gives the lambda the base pointer as its return type.
        p.make = [] {
            auto s = Shape::create();
            s->graphics().beginFill(0x33CC33);
            s->graphics().drawRect(0, 0, 5, 5);
            return std::static_pointer_cast<DisplayObject>(s);
        };
        // The last key is 9 frames after the first. Playing again therefore moves the child in 9
        // further frames, the number the replay case expects.
        p.keys = {KeyFrame{1, 0, 0, 1, 1, 0, 1, true}, KeyFrame{10, 90, 0}};
        t->placements.push_back(p);
        FrameAction stop;
        stop.kind = FrameAction::Kind::Stop;
        // The stop belongs to frame 10 itself. Without it the clip would loop back to frame 1 and
        // the stage would never be still.
        t->actions[10].push_back(stop);
        clip->setTimeline(t);
        clip->setY(50);
        host.stage().addChild(clip);
        // Without this, step() renders nothing and drawnOver() would give 0 whatever changed.
        host.setRenderEachFrame(true);
    }
    // Frames drawn over n frames.
    uint64_t drawnOver(int n) {
        // The renderer counts all frames it has drawn, so the difference tells how many of these n
        // steps really drew.
        uint64_t before = host.renderer().framesDrawn();
        host.step(n);
        return host.renderer().framesDrawn() - before;
    }
};

}  // namespace

TEST(IdleFrames, AStillStageDrawsNothingAndEveryKindOfChangeDrawsAgain) {
    IdleScene s;
    // Runs the tween to its end. The cases below rely on the clip having stopped by then.
    EXPECT_EQ(s.drawnOver(10), 10u) << "the tween moves on every frame";
    EXPECT_EQ(s.drawnOver(30), 0u) << "stopped clip, still stage: no frame drawn";
    EXPECT_TRUE(s.host.renderer().isCurrent(s.host.stage()));

    struct Case {
        const char* what;
        std::function<void()> change;
        uint64_t drawn;
    };
    // The cases run in this order on one scene and build on each other: the group hidden in one
    // stays hidden until "shown", and a child added in one is taken out in a later one. Moving or
    // removing an entry can change the expected numbers after it.
    const Case cases[] = {
        {"the same position again", [&] { s.box->setX(s.box->x()); }, 0},
        {"moved", [&] { s.box->setX(5); }, 1},
        {"faded", [&] { s.box->setAlpha(0.5); }, 1},
        {"hidden", [&] { s.group->setVisible(false); }, 1},
        {"moved and redrawn inside a hidden parent", [&] { s.box->setX(7); s.box->setRotation(3); }, 0},
        {"a child added to a hidden parent", [&] { s.group->addChild(Shape::create()); }, 0},
        {"shown", [&] { s.group->setVisible(true); }, 1},
        {"the child taken out again", [&] { s.group->removeChildAt(1); }, 1},
        {"moved back", [&] { s.box->setX(5); s.box->setRotation(0); }, 1},
        {"redrawn", [&] { s.box->graphics().drawCircle(5, 5, 3); }, 1},
        {"a child added", [&] { s.group->addChild(Shape::create()); }, 1},
        {"a child removed", [&] { s.group->removeChildAt(1); }, 1},
        {"restacked", [&] { s.host.stage().swapChildrenAt(0, 1); }, 1},
        {"a pixel written", [&] { s.pixels->setPixel32(1, 1, 0xFFFFFFFF); }, 1},
        {"pixels written in place", [&] { s.pixels->data()[3] = 0xFF000000; }, 1},
        {"another bitmap shown", [&] { s.picture->bitmapData = BitmapData::create(4, 4); }, 1},
        {"the same bitmap again", [&] { s.picture->bitmapData = s.picture->bitmapData.get(); }, 0},
        {"smoothing", [&] { s.picture->smoothing = true; }, 1},
        {"drawn into", [&] { drawInto(*s.picture->bitmapData, *s.box, Matrix{}); }, 1},
        {"new text", [&] { s.label->setText(u"dorood"); }, 1},
        {"a border", [&] { s.label->border = true; }, 1},
        {"the stage colour", [&] { s.host.stage().color = 0x000000u; }, 1},
        {"the window resized", [&] { s.host.setSurfaceSize(400, 200); }, 1},
        // Back to frame 1 at once, then frames 2 to 10 each move the tween.
        {"the timeline played again", [&] { s.clip->gotoAndPlay(1); }, 9},
        {"an object off the stage changed", [&] { s.offStage->setX(99); }, 0},
        {"an object off the stage that masks one on it changed",
         [&] {
             s.label->setMask(s.offStage);
             // Uses up the frame that setting the mask itself causes, so the 1 expected here
             // belongs to moving the mask alone.
             s.host.step(1);
             s.offStage->setX(98);
         },
         1},
        {"something that tells it changed (a video frame)", [] { displayChanged(); }, 1},
    };
    for (const Case& c : cases) {
        c.change();
        // Twenty frames are stepped after each change. A count of 1 thus says two things: the
        // change was drawn, and the stage was still again straight after.
        EXPECT_EQ(s.drawnOver(20), c.drawn) << c.what;
    }
}

TEST(IdleFrames, FrameNoticesAndTimersStillRunOnAStillStage) {
    IdleScene s;
    // Twenty frames outlast the ten-frame tween, so the stage is still before counting starts.
    s.host.step(20);
    int enterFrames = 0;
    s.host.stage().addEventListener(Event::ENTER_FRAME, [&](Event&) { ++enterFrames; });
    EXPECT_EQ(s.drawnOver(15), 0u);
    EXPECT_EQ(enterFrames, 15);
}

namespace {

// A copy of the app folder with one data file changed.
std::filesystem::path appCopy(const char* name, const char* file, const std::function<void(std::string&)>& change) {
    namespace fs = std::filesystem;
    // The process ID keeps test processes that run in parallel out of each other's folders.
    fs::path dir = fs::path(::testing::TempDir()) / (std::to_string(getpid()) + "_" + name);
    // Clears what an earlier run may have left, so the copy starts from an empty folder.
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(fs::path(VELANDRA_SOURCE_DIR) / "Data", dir / "Data", fs::copy_options::recursive);
    std::ifstream in(dir / "Data" / file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed before the same file is opened again for writing and cut to zero length.
    in.close();
    change(text);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the path is returned.
    std::ofstream(dir / "Data" / file, std::ios::trunc) << text;
    return dir;
}

// Every line is a warning or an error (the debug log is off).
bool onlyWarnings(const std::string& out) {
    std::istringstream in(out);
    // Output without lines passes, so a silent run counts as fine.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("warning: ", 0) != 0 && line.rfind("error: ", 0) != 0) return false;
    return true;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Moves on by one character and not by the length of the match, so overlapping matches would
    // count separately.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(VelandraTerminal, OnlyWarningsShowEachOnceAndTheDebugLogOnAsk) {
    // Cutting the file in half leaves elements unclosed, so it cannot parse as XML. The app is
    // still expected to run and exit with 0.
    auto broken = appCopy("broken_data", "data.xml", [](std::string& t) { t.resize(t.size() / 2); });
    const std::string run = "--headless --frames 60 --app-dir '" + broken.string() + "'";
    CommandResult quiet = velandra(run);
    EXPECT_EQ(quiet.code, 0) << quiet.out;
    // One line: what failed and what the app does instead; no debug lines around it.
    EXPECT_TRUE(onlyWarnings(quiet.out)) << quiet.out;
    // Counts the bare file name as well as the full warning. Both must be 1, which rules out a
    // second line that reports the same failure in other words.
    EXPECT_EQ(count(quiet.out, "data.xml"), 1u) << quiet.out;
    EXPECT_EQ(count(quiet.out, "warning: Data/data.xml is not well-formed XML"), 1u) << quiet.out;
    EXPECT_NE(quiet.out.find("every page id gives a blank page"), std::string::npos) << quiet.out;

    CommandResult verbose = velandra(run + " --verbose");
    EXPECT_NE(verbose.out.find("Config starts"), std::string::npos) << verbose.out;
    // The debug log adds lines but must not repeat the warning.
    EXPECT_EQ(count(verbose.out, "warning: Data/data.xml is not well-formed XML"), 1u) << verbose.out;

    // The control run on the unchanged folder: other warnings are allowed, but none may mention
    // the data file.
    CommandResult sound = velandra("--headless --frames 60 --app-dir '" VELANDRA_SOURCE_DIR "'");
    EXPECT_EQ(sound.code, 0);
    EXPECT_TRUE(onlyWarnings(sound.out)) << sound.out;
    EXPECT_EQ(sound.out.find("data.xml"), std::string::npos) << sound.out;
}

TEST(VelandraTerminal, AnArtworkThatHoldsItselfIsRefusedWithItsPlace) {
    auto looping = appCopy("looping_art", "velandra.xml", [](std::string& t) {
        const std::string open = "<symbol id=\"TitleBand\">";
        auto at = t.find(open);
        // Checked before the insert, because npos plus the tag length would wrap round to a small
        // offset and put the clip near the start of the file.
        ASSERT_NE(at, std::string::npos);
        // Placed right behind the opening tag, so the symbol's first child is a clip of the symbol
        // itself. Building it without a check would never end.
        t.insert(at + open.size(), "<clip symbol=\"TitleBand\"/>");
    });
    CommandResult r = velandra("--headless --frames 5 --app-dir '" + looping.string() + "'");
    EXPECT_EQ(r.code, 1) << r.out;
    // File name and message are looked for separately, so the exact position between them may
    // shift when the artwork is edited.
    EXPECT_NE(r.out.find("velandra.xml:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(": <clip>: symbol \"TitleBand\" contains itself"), std::string::npos) << r.out;
}
