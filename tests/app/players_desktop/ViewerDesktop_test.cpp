// The media viewer's players in the app's real window (WebKitGTK and GStreamer, under Xvfb):
// a WebM clip encoded at test time and served on 127.0.0.1 plays in the video page written into
// the web view, a local PDF opens in the web box's view, and a web address loads there.
// With VELANDRA_SHOTS=folder each scene is also captured (the X window, with `import`).
#include <gtest/gtest.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/Velandra.h"
#include "app/appManager/mains/AppLauncher.h"
#include "app/darkBox/DarkBox.h"
#include "app/darkBox/ImageFile.h"
#include "app/darkBox/WebOpener.h"
#include "app/videoShow/StageVideo.h"
#include "platform/core/Trace.h"
#include "platform/host/gtk/DesktopHost.h"
#include "platform/host/gtk/GtkWebView.h"
#include "platform/media/SoundMixer.h"
#include "platform/storage/Files.h"
#include "platform/system/Application.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/PlatformInfo.h"
#include "tests/support/DesktopWindow.h"
#include "tests/support/TestRun.h"

// Runs the whole app in a desktop window and walks it through a list of named steps. The window's
// frame callback calls Script::frame, which tries the current step and moves on once it returns
// true; the end of the list or a step that takes too long asks the application to exit, and
// runDesktop then returns to the final checks. Steps share the found page and box, the page probe
// and a frame counter by reference. The clip has to be encoded before the local server is built,
// because the server reads it into memory at once.
extern char** environ;

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Finds the program on the PATH and waits for it to end. Only a normal exit with code 0 counts as
// success; a failed start or death by a signal gives false.
bool run(std::vector<std::string> args) {
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until the spawn; the list
    // has to end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// gst-launch-1.0 videotestsrc ! vp8enc ! webmmux: four seconds of 640 x 360.
bool encodeClip(const fs::path& file) {
    // 120 frames at 30 per second make the four seconds that the metadata step expects. The size
    // is read only after the encoder succeeded, as file_size throws when there is no file.
    return run({"gst-launch-1.0", "-q", "videotestsrc", "pattern=smpte", "num-buffers=120", "!",
                "video/x-raw,width=640,height=360,framerate=30/1", "!", "vp8enc", "deadline=1", "!",
                "webmmux", "!", "filesink", "location=" + file.string()}) &&
           fs::file_size(file) > 0;
}

std::string tinyPdf() {
    // Td moves are relative, so the first line stands at 40, 300 and the second 40 units lower, at
    // y 260.
    return testrun::tinyPdf("BT /F1 28 Tf 40 300 Td (Velandra) Tj 0 -40 Td (PDF lesson) Tj ET", 300, 400);
}

// The clip and a Persian page on 127.0.0.1.
class Site {
  public:
    explicit Site(const fs::path& clip) {
        std::ifstream in(clip, std::ios::binary);
        clip_.assign(std::istreambuf_iterator<char>(in), {});
        // The handler keeps this, so a Site must stay where it was built. clip_ is filled before
        // the server thread starts and is not changed later, so it needs no lock.
        server_.Get("/clip.webm", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(clip_, "video/webm");
        });
        server_.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "<!DOCTYPE html><html dir=\"rtl\" lang=\"fa\"><head><meta "
                "charset=\"utf-8\"><title>صفحه</title>"
                "<style>body{font-family:sans-serif;background:#F7F3EC;color:#3D4B5C;margin:40px;font-size:"
                "28px}"
                "h1{color:#3F8C8A}</style></head><body><h1>بازی و یادگیری</h1>"
                "<p>این صفحه از نشانی وب در نمایشگر برنامه باز شده است.</p></body></html>",
                "text/html; charset=utf-8");
        });
        // The port is fixed before the thread starts, so url() gives a usable address as soon as
        // the constructor is done.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~Site() {
        // stop() makes the listening call return; joining first would wait on a thread that has no
        // reason to end.
        server_.stop();
        thread_.join();
    }
    String url(const std::string& path) const {
        return fromUtf8("http://127.0.0.1:" + std::to_string(port_) + path);
    }

  private:
    std::string clip_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// One script step per frame of the window: a step says when it is done.
struct Script {
    std::vector<std::pair<std::string, std::function<bool()>>> steps;
    size_t at = 0;
    // Restarted whenever a step completes, so the time limit applies to each step and not to the
    // whole script. The first step's time counts from the construction of the Script.
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
    std::string failed;
    void frame() {
        // Both endings leave here, one frame after the last step succeeded or a step was given up.
        if (at >= steps.size() || !failed.empty()) {
            Application::instance().exit();
            return;
        }
        // At most one step completes per frame, which gives the app a frame to react before the
        // next step looks at it.
        if (steps[at].second()) {
            ++at;
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since >
                   std::chrono::seconds(std::getenv("PLAYERS_PATIENCE") ? 15 : 90)) {
            // The limit is 90 seconds, or 15 when PLAYERS_PATIENCE is set to any value. The name
            // kept here is what the final check reports.
            failed = steps[at].first;
        }
    }
};

// A value of the page, read by script from the web view (empty until it answers).
struct PageProbe {
    std::string answer;
    // True while an answer is on its way, so that callers can avoid stacking up questions frame
    // after frame.
    bool asked = false;
    void ask(WebView* view, const char* script) {
        auto* gtk = dynamic_cast<host::GtkWebView*>(view);
        // Leaves asked false, so the caller can simply try again on a later frame.
        if (!gtk || !gtk->webView()) return;
        asked = true;
        // The call returns at once and the answer arrives later in the callback. The probe's own
        // address travels with it, so the probe must outlive any pending question.
        webkit_web_view_evaluate_javascript(
            gtk->webView(), script, -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer self) {
                GError* error = nullptr;
                JSCValue* v =
                    webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
                auto* probe = static_cast<PageProbe*>(self);
                // Cleared on failure as well, otherwise one failed script would stop all further
                // questions. The earlier answer then stays in place.
                probe->asked = false;
                if (v) {
                    // The text and the value both belong to the caller of these functions, so each
                    // is released here.
                    char* text = jsc_value_to_string(v);
                    probe->answer = text ? text : "";
                    g_free(text);
                    g_object_unref(v);
                }
                if (error) g_error_free(error);
            },
            this);
    }
};

void shot(const std::string& name) {
    const char* dir = std::getenv("VELANDRA_SHOTS");
    // Without the folder variable no picture is taken. The result of the capture is ignored as
    // well, so a missing import program does not fail the test.
    if (!dir) return;
    // The window stands at the screen's corner (Xvfb has no window manager).
    run({"import", "-window", "root", "-crop", "432x768+0+0", "+repage",
         (fs::path(dir) / (name + ".png")).string()});
}

// Searches below o, depth first: a child is tested before its own descendants, and o itself is not
// tested. A null or non-container o gives null.
template <class T>
std::shared_ptr<T> findIn(DisplayObject* o) {
    auto* c = dynamic_cast<Container*>(o);
    if (!c) return nullptr;
    for (auto& child : c->children()) {
        if (auto t = std::dynamic_pointer_cast<T>(child)) return t;
        if (auto t = findIn<T>(child.get())) return t;
    }
    return nullptr;
}

}  // namespace

TEST(ViewerDesktop, VideoPagePdfAndWebAddressInTheWindow) {
    if (!host::desktopAvailable()) GTEST_SKIP() << "no display";
    const fs::path dir = testrun::makeFolder("players-desktop");
    ASSERT_FALSE(dir.empty());
    testrun::resetPlatform();
    // The web engine works in real time, so the app's clock has to run in real time too.
    Clock::useVirtual(false);
    files::setDataDirectory(dir / "data");
    SoundMixer::setNullOutput(true);
    ASSERT_TRUE(encodeClip(dir / "clip.webm")) << "gst-launch-1.0 could not encode the clip";
    const fs::path pdf = dir / "lesson.pdf";
    std::ofstream(pdf, std::ios::binary) << tinyPdf();
    Site site(dir / "clip.webm");

    // As the app's main does: the viewer makes its web box with the artwork.
    host::installGtkWebView();
    auto art = appManager::mains::AppLauncher::loadArtwork();
    ASSERT_TRUE(art);
    auto stage = Stage::create(art->width, art->height);
    FrameLoop::instance().setStage(stage);
    auto app = appManager::mains::AppLauncher::start(*stage, art);
    ASSERT_TRUE(app);

    auto viewer = [] { return darkBox::DarkBox::ME(); };
    std::shared_ptr<videoShow::StageVideo> page;
    std::shared_ptr<darkBox::WebOpener> box;
    PageProbe probe;
    int settle = 0;
    // Builds a step that succeeds on its frames-th call. The counter is shared by the wait steps
    // and goes back to 0 on success, so the next wait starts afresh.
    auto wait = [&settle](int frames) {
        return [&settle, frames] { return ++settle >= frames ? (settle = 0, true) : false; };
    };
    // Only the PDF is kept offline: a kept copy of the video would be a local file, which the
    // desktop hands to the system's player, and web items keep their address.
    auto show = [](const String& target, int type, const char16_t* title) {
        // Captured by value because the step runs long after show() has returned.
        return [target, type, title] {
            darkBox::DarkBox::show({std::make_shared<darkBox::ImageFile>(
                target, title, type, type == darkBox::ImageFile::TYPE_PDF)});
            return true;
        };
    };
    Script script;
    script.steps = {
        {"home screen", [&] { return app->appIsReady(); }},
        {"video shown", show(site.url("/clip.webm"), darkBox::ImageFile::TYPE_VIDEO, u"ویدیوی آموزشی")},
        {"video page",
         [&] {
             // Looked up anew on each frame, since the page and its web view may appear some
             // frames after the viewer opens.
             page = findIn<videoShow::StageVideo>(viewer());
             return page && page->webView() && page->webView()->attached();
         }},
        {"video metadata",
         [&] {
             if (!probe.asked)
                 probe.ask(page->webView().get(),
                           "(function(){var v=document.getElementById('showVideo1');"
                           "if(v.readyState>=1&&v.paused)v.play();"
                           "return v.readyState+' '+Math.round(v.duration);})()");
             // The answer is the ready state, a space and the rounded length. "4 4" passes, "1 4"
             // has no frame data yet, and "0 NaN" comes from a video with no metadata.
             return probe.answer.size() >= 3 && probe.answer[0] >= '2' && probe.answer.substr(2) == "4";
         }},
        {"video plays", wait(60)},
        {"video shot",
         [&] {
             shot("viewer-video");
             darkBox::DarkBox::hide();
             return true;
         }},
        {"video page gone", [&] { return page->webView() == nullptr && !darkBox::DarkBox::isOpen(); }},
        {"pdf shown", show(files::toString(pdf), darkBox::ImageFile::TYPE_PDF, u"کتاب کار")},
        {"pdf box",
         [&] {
             // The box found here is kept and used again by the web steps, which do not search for
             // it.
             box = findIn<darkBox::WebOpener>(viewer());
             return box && box->stageVewIsOpened && box->myStageWeb() && box->myStageWeb()->attached();
         }},
        {"pdf loaded", [&] { return box->myStageWeb()->location() == files::fileUrl(pdf); }},
        // The view's own PDF viewer reads and draws the file in its own time.
        {"pdf drawn", wait(150)},
        {"pdf shot",
         [&] {
             shot("viewer-pdf");
             darkBox::DarkBox::hide();
             return true;
         }},
        {"viewer closed", [] { return !darkBox::DarkBox::isOpen(); }},
        {"web shown", show(site.url("/page.html"), darkBox::ImageFile::TYPE_WEB, u"صفحه وب")},
        {"web loaded",
         [&] {
             // The title comes from the page's own markup, so it shows that the page was received
             // and read, and not merely that its address was set.
             return box->stageVewIsOpened && box->myStageWeb()->location() == site.url("/page.html") &&
                    box->myStageWeb()->title() == u"صفحه";
         }},
        {"web drawn", wait(30)},
        {"web shot",
         [&] {
             shot("viewer-web");
             return true;
         }},
    };
    host::DesktopConfig config;
    // The same 432 x 768 that shot() crops from the screen; change both together.
    config.width = 432;
    config.height = 768;
    config.onFrame = [&] { script.frame(); };
    host::runDesktop(config);
    EXPECT_EQ(script.failed, "") << "stuck at: " << script.failed << " (video probe: " << probe.answer << ")"
                                 << (box && box->myStageWeb()
                                         ? " web box: " + toUtf8(box->myStageWeb()->location()) + " / " +
                                               toUtf8(box->myStageWeb()->title())
                                         : std::string());
    // Also catches a run that ended early with no step marked as failed, for example when the
    // window was closed.
    EXPECT_EQ(script.at, script.steps.size());

    // The test's own references go before the frame loop is reset and the folder is removed.
    page.reset();
    box.reset();
    app.reset();
    FrameLoop::instance().reset();
    SoundMixer::reset();
    files::setDataDirectory({});
    fs::remove_all(dir);
}
