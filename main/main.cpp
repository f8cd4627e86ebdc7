// velandra: picks a host from its flags and runs the app on it. The headless host runs frames
// on the virtual clock and writes what the stage shows to a PNG.
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/Velandra.h"
#include "app/appManager/mains/AppLauncher.h"
#include "main/DemoScene.h"
#include "main/LayoutDump.h"
#include "main/ShapeCommand.h"
#include "platform/artwork/Artwork.h"
#include "platform/core/String.h"
#include "platform/core/Trace.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/system/PlatformInfo.h"
#ifdef VELANDRA_HAVE_DESKTOP
#include "platform/host/gtk/DesktopHost.h"
#include "platform/host/gtk/GtkWebView.h"
#include "platform/system/FrameLoop.h"
#endif

namespace {

// Upper limit for --frames alone; --exit-after has no such ceiling.
constexpr int kMaxFrames = 1000000;
constexpr int kMaxSide = 16384;

const char* kUsage =
    "usage: velandra [options]\n"
    "\n"
    "  (no options)          open the desktop window\n"
    "  --headless            run without a window on the virtual clock\n"
    "  --frames N            frames to run before the shot, and again after each tap (default 1)\n"
    "  --shot FILE.png       write what the stage shows at the end of the run\n"
    "  --tap NAME            once the home screen is ready, tap the centre of the visible object\n"
    "                        with this instance name (repeatable; taps run in order)\n"
    "  --size WxH            surface size in pixels (default: the design size, 768x1366)\n"
    "  --demo                show the platform's demonstration scene instead of the app\n"
    "  --platform KIND       platform to report: desktop, android or ios (default desktop)\n"
    "  --app-dir DIR         the application folder (holding Data/)\n"
    "  --shape               shape text lines read from standard input\n"
    "  --exit-after N        close the window after N frames (desktop smoke tests)\n"
    "  --dump-layout FILE    headless: at the end, write the shown controls and web views\n"
    "                        (device pixels) to FILE\n"
    "  --verbose             show the debug log too (as VELANDRA_LOG=debug does)\n"
    "  --help                show this help\n";

// Defaults stand for flags that were not given. Zero for exitAfterFrames, width or height can only
// mean "not given", since the parser refuses zero for those flags.
struct Options {
    bool help = false, headless = false, shape = false, demo = false, verbose = false;
    int frames = 1;
    int exitAfterFrames = 0;
    int width = 0, height = 0;
    std::string shot, platform = "desktop", appDir, layoutDump;
    std::vector<std::string> taps;
};

// The whole text must be the number: "12a" stops at the letter and is refused, though out already
// holds 12. Empty and overflowing text fail too, and leave out as it was. A minus sign is
// accepted, so callers check the range.
bool parseInt(const std::string& s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// Splits at the first x of either case: "768x1366" gives 768 and 1366. "768x" leaves an empty
// second half and "1x2x3" leaves "2x3", and parseInt refuses both. w and h may be changed even
// when the result is false.
bool parseSize(const std::string& s, int& w, int& h) {
    auto x = s.find_first_of("xX");
    if (x == std::string::npos) return false;
    return parseInt(s.substr(0, x), w) && parseInt(s.substr(x + 1), h) && w > 0 && h > 0 && w <= kMaxSide &&
           h <= kMaxSide;
}

// Returns an error text, empty when the flags are sound.
std::string parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option. It is taken whatever it looks like: "--shot --demo" names a file
        // "--demo".
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--shape") {
            o.shape = true;
        } else if (a == "--demo") {
            o.demo = true;
        } else if (a == "--frames") {
            // Zero is allowed here: the shot can then be taken without a step first.
            if (!value(v) || !parseInt(v, o.frames) || o.frames < 0 || o.frames > kMaxFrames)
                return "--frames needs a whole number from 0 to " + std::to_string(kMaxFrames);
        } else if (a == "--exit-after") {
            if (!value(v) || !parseInt(v, o.exitAfterFrames) || o.exitAfterFrames < 1)
                return "--exit-after needs a whole number of frames from 1";
        } else if (a == "--shot") {
            if (!value(o.shot) || o.shot.empty()) return "--shot needs a file name";
        } else if (a == "--dump-layout") {
            if (!value(o.layoutDump) || o.layoutDump.empty()) return "--dump-layout needs a file name";
        } else if (a == "--tap") {
            if (!value(v) || v.empty()) return "--tap needs an instance name";
            // Taps add up in the order given; for the other options with a value, the last one
            // wins.
            o.taps.push_back(v);
        } else if (a == "--size") {
            if (!value(v) || !parseSize(v, o.width, o.height))
                return "--size needs WIDTHxHEIGHT in pixels, each from 1 to " + std::to_string(kMaxSide);
        } else if (a == "--platform") {
            // The value goes straight into the options, even a refused one; that does no harm
            // because main stops on the returned error.
            if (!value(o.platform) ||
                (o.platform != "desktop" && o.platform != "android" && o.platform != "ios"))
                return "--platform needs desktop, android or ios";
        } else if (a == "--app-dir") {
            if (!value(o.appDir) || o.appDir.empty()) return "--app-dir needs a folder";
            // With the error code, a failed lookup counts as "not a folder" instead of throwing
            // out of the parser.
            std::error_code ec;
            if (!std::filesystem::is_directory(o.appDir, ec)) return "--app-dir: no such folder: " + o.appDir;
        } else {
            return "unknown option " + a;
        }
    }
    return {};
}

// Frames the app may take from its start to a ready home screen before taps give up waiting.
constexpr int kMaxFramesToHome = 3000;

// Must run before any artwork is loaded, since the demo scene looks for its file under the
// application folder set here.
void applyPlatformFlags(const Options& o) {
    using platform::PlatformInfo;
    if (auto kind = PlatformInfo::parseKind(platform::fromUtf8(o.platform))) PlatformInfo::setKind(*kind);
    // Made absolute so that a later change of working directory cannot move the folder.
    if (!o.appDir.empty()) PlatformInfo::setApplicationDirectory(std::filesystem::absolute(o.appDir));
}

// The app's artwork, or null with the reason on standard error.
std::shared_ptr<platform::Artwork> loadAppArtwork() {
    try {
        // Any standard exception becomes null here, so callers have a single failure to test for
        // and return status 1.
        return appManager::mains::AppLauncher::loadArtwork();
    } catch (const std::exception& e) {
        std::cerr << "velandra: " << e.what() << "\n";
        return nullptr;
    }
}

// Expects runHeadless to have applied the platform flags. The frames run once before the first tap
// and again after each: --frames 5 with two taps runs 15 frames.
int runHeadlessDemo(const Options& o) {
    platform::HeadlessHost host(velandra::kDesignWidth, velandra::kDesignHeight, o.width, o.height);
    auto scene = velandra::buildDemoScene(host.stage());
    if (!scene) return 1;
    host.step(o.frames);
    bool allFound = true;
    for (const auto& name : o.taps) {
        // A name that is not found changes only the exit status; the remaining taps and the shot
        // still go ahead.
        if (!host.tap(platform::fromUtf8(name))) allFound = false;
        host.step(o.frames > 0 ? o.frames : 1);  // the tap lands in the next frame's input step
    }
    if (!o.shot.empty()) {
        if (!host.writePng(o.shot)) return 1;
        std::cout << "wrote " << o.shot << " (" << host.stage().surfaceWidth() << "x"
                  << host.stage().surfaceHeight() << ")\n";
    }
    return allFound ? 0 : 1;
}

// Steps the app on the virtual clock, then writes the layout and after it the shot, so both
// describe the same final state. A failed layout write returns before the shot is made.
int runHeadless(const Options& o) {
    applyPlatformFlags(o);
    if (o.demo) return runHeadlessDemo(o);
    auto art = loadAppArtwork();
    if (!art) return 1;
    platform::HeadlessHost host(art->width, art->height, o.width, o.height);
    auto app = appManager::mains::AppLauncher::start(host.stage(), art);
    if (!app) return 1;
    bool allFound = true;
    if (o.taps.empty()) {
        host.step(o.frames);
    } else {
        // Taps wait for the home screen: the intro has ended and the main animation stands home.
        int frames = 0;
        // Steps one frame at a time so that the taps begin as soon as the home screen is ready.
        while (!app->appIsReady() && frames < kMaxFramesToHome) {
            host.step();
            ++frames;
        }
        if (!app->appIsReady()) {
            std::cerr << "velandra: the home screen was not ready after " << kMaxFramesToHome << " frames\n";
            // The taps below are still tried after the timeout, but the run already counts as
            // failed.
            allFound = false;
        }
        // Here --frames counts only after a tap, as the wait replaced the opening run: --frames 5
        // with two taps runs ten frames once the wait is over.
        for (const auto& name : o.taps) {
            if (!host.tap(platform::fromUtf8(name))) allFound = false;
            host.step(o.frames > 0 ? o.frames : 1);  // the tap lands in the next frame's input step
        }
    }
    if (!o.layoutDump.empty()) {
        std::ofstream out(o.layoutDump);
        velandra::dumpLayout(host.stage(), out);
        // A failed open leaves the stream in its failed state through the dump, so this test
        // covers that case too.
        if (!out) {
            std::cerr << "velandra: could not write " << o.layoutDump << "\n";
            return 1;
        }
    }
    if (!o.shot.empty()) {
        if (!host.writePng(o.shot)) return 1;
        std::cout << "wrote " << o.shot << " (" << host.stage().surfaceWidth() << "x"
                  << host.stage().surfaceHeight() << ")\n";
    }
    return allFound ? 0 : 1;
}

// Uses the size, the frame limit, the demo switch and the platform flags; the frames, taps, shot
// and layout options have no effect in a window.
int runDesktop(const Options& o) {
#ifdef VELANDRA_HAVE_DESKTOP
    if (!platform::host::desktopAvailable()) {
        std::cerr << "velandra: no display to open a window on; use --headless (see --help)\n";
        return 1;
    }
    applyPlatformFlags(o);
    // Held here until runDesktop returns. The demo button has only a weak pointer to its scene, so
    // this scene pointer is what keeps the tap count alive.
    std::shared_ptr<platform::Stage> stage;
    std::shared_ptr<velandra::DemoScene> scene;
    std::shared_ptr<Velandra> app;
    if (o.demo) {
        stage = platform::Stage::create(velandra::kDesignWidth, velandra::kDesignHeight);
        platform::FrameLoop::instance().setStage(stage);
        scene = velandra::buildDemoScene(*stage);
        if (!scene) return 1;
    } else {
        // The viewer makes its web box with the artwork: the desktop's view must be there first.
        platform::host::installGtkWebView();
        auto art = loadAppArtwork();
        if (!art) return 1;
        stage = platform::Stage::create(art->width, art->height);
        // The frame loop gets the stage before the app starts on it; the config passed to
        // runDesktop below carries no stage.
        platform::FrameLoop::instance().setStage(stage);
        app = appManager::mains::AppLauncher::start(*stage, art);
        if (!app) return 1;
    }
    platform::host::DesktopConfig config;
    config.width = o.width;
    config.height = o.height;
    config.exitAfterFrames = o.exitAfterFrames;
    return platform::host::runDesktop(config);
#else
    (void)o;
    std::cerr << "velandra: built without the desktop host; use --headless (see --help)\n";
    return 1;
#endif
}

}  // namespace

// Exit status 2 means bad flags and 1 a run that failed. A bad flag is reported even when --help
// is also given, and --help goes before --shape.
int main(int argc, char** argv) {
    Options o;
    std::string error = parse(argc, argv, o);
    if (!error.empty()) {
        std::cerr << "velandra: " << error << "\n(velandra --help lists the options)\n";
        return 2;
    }
    if (o.help) {
        std::cout << kUsage;
        return 0;
    }
    if (o.verbose) platform::setTraceVerbose(true);
    // Shaping needs no host, so it runs before either is chosen and ignores the platform flags.
    if (o.shape) return runShapeCommand(std::cin, std::cout);
    if (!o.headless) return runDesktop(o);
    return runHeadless(o);
}
