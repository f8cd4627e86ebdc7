// The desktop's web view on the real WebKitGTK, in a window's overlay (skipped without a
// display): a Persian page drawn where its viewport says, a local PDF, back after two loads,
// which endings of a load count as failures or completions, the languages pages are asked in
// and the engine's view freed with a disposed view. WebKit's first start can be slow, so every
// wait is long but ends as soon as its notice arrives.
#include "platform/host/gtk/GtkWebView.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/storage/Files.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"
#include "tests/support/DesktopWindow.h"

using namespace platform;
using platform::host::GtkWebView;
namespace fs = std::filesystem;

namespace {

// The default limit of waitFor. idle passes its own span instead, because its condition never
// holds and it would otherwise take the full 90 seconds.
constexpr auto kPatience = std::chrono::seconds(90);

std::string tinyPdf() {
    return testrun::tinyPdf("BT /F1 24 Tf 40 100 Td (Velandra PDF) Tj ET", 300, 200);
}

// Pages on 127.0.0.1: /a and /b, /slow (answers after a while), /missing (404), a video the
// engine shows in its own media document (/clip.mp4) and a file it cannot show (/data.bin).
class LoopbackSite {
  public:
    LoopbackSite() {
        server_.set_keep_alive_max_count(1);
        auto page = [](const std::string& title) {
            return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body><p>" + title +
                   "</p></body></html>";
        };
        server_.Get("/a", [this, page](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            languages_ = req.get_header_value("Accept-Language");
            res.set_content(page("page a"), "text/html");
        });
        server_.Get("/b", [page](const httplib::Request&, httplib::Response& res) {
            res.set_content(page("page b"), "text/html");
        });
        server_.Get("/slow", [this, page](const httplib::Request&, httplib::Response& res) {
            for (int i = 0; i < 300 && !stopping_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.set_content(page("slow"), "text/html");
        });
        server_.Get("/clip.mp4", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(2048, '\0'), "video/mp4");
        });
        server_.Get("/data.bin", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(64, 'x'), "application/x-velandra-unknown");
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html><body><h1>Not here</h1></body></html>", "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~LoopbackSite() {
        stopping_ = true;
        server_.stop();
        thread_.join();
    }
    String url(const std::string& path) const {
        return fromUtf8("http://127.0.0.1:" + std::to_string(port_) + path);
    }

    // The Accept-Language of the last request for /a.
    std::string languages() const {
        std::lock_guard lock(mutex_);
        return languages_;
    }

  private:
    httplib::Server server_;
    mutable std::mutex mutex_;
    std::string languages_;
    std::thread thread_;
    int port_ = 0;
    // Set by the test's thread and read by the server's worker threads, hence atomic.
    std::atomic<bool> stopping_{false};
};

// A port on 127.0.0.1 that nothing listens on (bound for a moment, never listened on).
int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zero initialisation leaves sin_port at 0, which asks the kernel for a free port;
    // getsockname then writes the chosen one back into addr.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // The port is stored in network byte order. Port 40000 is 0x9C40; read unconverted on a
    // little-endian machine it would come out as 0x409C, which is 16540.
    return ntohs(addr.sin_port);
}

// Gives each test one real view inside a 640 by 480 window. The view's events go through record()
// into notices_, and the waits turn the loops until notices_ or the view reaches the wanted state,
// so an assertion about a load has to follow a wait.
class GtkWebViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping leaves SetUp here, but GoogleTest still runs TearDown, which therefore has to
        // cope with a null view_ and an empty dir_.
        if (!gtk_init_check()) GTEST_SKIP() << "no display";
        Clock::useVirtual(true);
        FrameLoop::instance().reset();
        // The sandbox is fixed when the first view starts: the fixture folder is named first.
        dir_ = fs::temp_directory_path() / ("velandra-webview-" + std::to_string(::getpid()));
        // The process id in the name keeps test processes that run side by side out of each
        // other's folder.
        fs::create_directories(dir_);
        WebView::addReadableFolder(dir_);

        ASSERT_TRUE(window_.open(640, 480));
        // Must come before create(): without the installed factory create() returns the headless
        // double, and the cast below gives null.
        host::installGtkWebView();
        view_ = std::dynamic_pointer_cast<GtkWebView>(WebView::create());
        ASSERT_TRUE(view_);
        for (const char16_t* type : {LocationChangeEvent::LOCATION_CHANGING, LocationChangeEvent::LOCATION_CHANGE,
                                     Event::COMPLETE, ErrorEvent::ERROR})
            view_->addEventListener(type, [this](Event& e) { record(e); });
        // All four numbers differ, so a swapped axis or a mix-up of position and size shows up in
        // the placement checks. The box ends at 420, 330, inside the window.
        view_->setViewport({20, 30, 400, 300});
        view_->attach();
    }

    // The view is disposed while its window still exists, and before notices_, which its listeners
    // write to, is destroyed.
    void TearDown() override {
        if (view_) view_->dispose();
        view_.reset();
        host::removeGtkWebView();
        window_.close();
        FrameLoop::instance().reset();
        // dir_ is still empty when SetUp skipped before naming it; then there is nothing to
        // remove.
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Copies what the tests compare into plain strings, so nothing refers to the event after its
    // dispatch. A "complete" notice carries just its type; an error also fills the code and the
    // text.
    void record(Event& e) {
        Notice n;
        n.type = toUtf8(e.type());
        if (auto* l = e.as<LocationChangeEvent>()) n.location = toUtf8(l->location);
        if (auto* f = e.as<WebViewErrorEvent>()) {
            n.location = toUtf8(f->location);
            n.code = f->errorID;
            n.text = toUtf8(f->text);
        }
        notices_.push_back(n);
    }

    static void pump() { testrun::DesktopWindow::pump(); }
    // Runs GLib and the frame loop until the condition holds; false when patience ran out.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience) {
        return testrun::DesktopWindow::waitFor(done, limit);
    }
    // Keeps everything running for a while (to see that nothing more arrives).
    void idle(std::chrono::milliseconds span) {
        // The condition never holds, so the whole span passes. A plain sleep would not do: the
        // loops would stand still and a late notice would go unseen.
        waitFor([] { return false; }, span);
    }

    size_t count(const std::string& type) const {
        return std::count_if(notices_.begin(), notices_.end(), [&](const Notice& n) { return n.type == type; });
    }
    bool arrived(const std::string& type, size_t times = 1) const { return count(type) >= times; }
    // True for either ending, so a test that cares which one came has to check the counts
    // afterwards.
    bool ended() const { return arrived("complete") || arrived("error"); }

    // Loads and waits for the load's end; true when it completed.
    bool loadAndWait(const String& url) {
        // Old notices go first, or the end of an earlier load would satisfy the wait at once. What
        // this load reports stays in notices_ for the caller to inspect.
        notices_.clear();
        view_->loadUrl(url);
        // On a timeout the test is marked as failed but goes on, and the function returns false
        // because no "complete" is there.
        EXPECT_TRUE(waitFor([this] { return ended(); })) << "no end of the load of " << toUtf8(url);
        return arrived("complete");
    }

    struct Notice {
        std::string type, location;
        int code = 0;
        std::string text;
    };

    fs::path dir_;
    testrun::DesktopWindow window_;
    std::shared_ptr<GtkWebView> view_;
    std::vector<Notice> notices_;
};

// Dark pixels of a snapshot of the view, or -1 when no snapshot came.
int darkPixels(WebKitWebView* view, const std::function<bool(const std::function<bool()>&)>& wait, int* width) {
    struct Shot {
        GdkTexture* texture = nullptr;
        bool done = false;
    } shot;
    // The snapshot is asynchronous and its callback runs from GLib's main loop, so the wait passed
    // in has to keep that loop turning.
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* s = static_cast<Shot*>(data);
            // No error is asked for, so a failed snapshot shows as a null texture. done is set
            // either way, which ends the wait at once and leads to -1.
            s->texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            s->done = true;
        },
        &shot);
    if (!wait([&] { return shot.done; }) || !shot.texture) return -1;
    const int w = gdk_texture_get_width(shot.texture), h = gdk_texture_get_height(shot.texture);
    *width = w;
    // Four bytes a pixel with no padding between rows: a 400 by 300 picture takes 480000 bytes
    // with a stride of 1600.
    std::vector<guchar> pixels(size_t(w) * h * 4);
    gdk_texture_download(shot.texture, pixels.data(), size_t(w) * 4);
    // The finish call handed over a reference of our own; the pixels are copied by now, so it can
    // go.
    g_object_unref(shot.texture);
    int dark = 0;
    // One limit for all three colour bytes makes their order irrelevant. The fourth byte is alpha
    // on a little-endian machine and is left out. Pale edges of the letters do not count as dark.
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] < 100 && pixels[i + 1] < 100 && pixels[i + 2] < 100) ++dark;
    return dark;
}

TEST_F(GtkWebViewTest, PersianPageIsDrawnAtItsViewport) {
    const String page =
        u"<!DOCTYPE html><html dir=\"rtl\"><head><meta charset=\"utf-8\"><title>\u0622\u0632\u0645\u0648\u0646</title>"
        u"<style>body{margin:0;background:#fff;color:#000;font:48px sans-serif}</style></head>"
        u"<body><p>\u0633\u0644\u0627\u0645 \u062F\u0646\u06CC\u0627\u060C \u0627\u06CC\u0646 \u06CC\u06A9 "
        u"\u0622\u0632\u0645\u0648\u0646 \u0627\u0633\u062A</p></body></html>";
    view_->loadHtml(page);
    ASSERT_TRUE(waitFor([this] { return ended(); }));
    ASSERT_TRUE(arrived("complete")) << notices_.back().text;
    EXPECT_EQ(notices_.front().type, "locationChanging");
    // Waited for separately, because the title can arrive after the load has completed.
    EXPECT_TRUE(waitFor([this] { return view_->title() == u"\u0622\u0632\u0645\u0648\u0646"; }));
    // A page from text with no base address is reported as about:blank.
    EXPECT_EQ(view_->location(), u"about:blank");

    GtkWidget* widget = static_cast<GtkWidget*>(view_->nativeHandle());
    // GTK sizes the widget in a later layout pass, so the viewport's size is waited for, not read
    // straight after attach().
    ASSERT_TRUE(waitFor([&] { return gtk_widget_get_width(widget) == 400 && gtk_widget_get_height(widget) == 300; }));
    // The widget's own corner 0, 0 is translated into window coordinates, which must give the x
    // and y of the viewport.
    graphene_point_t corner{0, 0}, origin{};
    ASSERT_TRUE(gtk_widget_compute_point(widget, window_.window, &corner, &origin));
    EXPECT_EQ(origin.x, 20);
    EXPECT_EQ(origin.y, 30);

    int width = 0;
    const int dark = darkPixels(view_->webView(), [this](const std::function<bool()>& f) { return waitFor(f); }, &width);
    EXPECT_EQ(width, 400);
    // The picture has 120000 pixels. Fewer than about 500 dark ones would mean a page without its
    // text, and -1 for no snapshot fails here too; 60000 or more would mean the white background
    // is missing.
    EXPECT_GT(dark, 500) << "the Persian line is drawn";
    EXPECT_LT(dark, 400 * 300 / 2) << "on the white page";

    // Hidden and shown again by the owner, detached and attached.
    view_->setVisible(false);
    // Hiding keeps the widget in the overlay, while detach() below removes it from its parent.
    EXPECT_FALSE(gtk_widget_get_visible(widget));
    view_->setVisible(true);
    view_->detach();
    // The same pointer is used after the removal, so the view has to hold its own reference to the
    // widget while it is outside the overlay.
    EXPECT_EQ(gtk_widget_get_parent(widget), nullptr);
    view_->attach();
    EXPECT_NE(gtk_widget_get_parent(widget), nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(widget));
}

TEST_F(GtkWebViewTest, LocalPdfOpensInTheView) {
    // The Persian file name takes a non-ASCII path through fileUrl and into the engine; the
    // location check at the end wants the same address back.
    const fs::path pdf = dir_ / "\u0633\u0646\u062F.pdf";
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the view reads it.
    std::ofstream(pdf, std::ios::binary) << tinyPdf();
    const String url = files::fileUrl(pdf);
    EXPECT_TRUE(loadAndWait(url)) << (notices_.empty() ? "" : notices_.back().text);
    EXPECT_EQ(count("error"), 0u);
    EXPECT_EQ(view_->location(), url);
}

TEST_F(GtkWebViewTest, BackAfterTwoLoads) {
    LoopbackSite site;
    ASSERT_TRUE(loadAndWait(site.url("/a")));
    // The empty state before the first load must not count as a page to go back to.
    EXPECT_FALSE(view_->canGoBack());
    ASSERT_TRUE(loadAndWait(site.url("/b")));
    EXPECT_TRUE(waitFor([this] { return view_->title() == u"page b"; })) << "the title may follow the load";
    ASSERT_TRUE(view_->canGoBack());

    notices_.clear();
    view_->goBack();
    ASSERT_TRUE(waitFor([this] { return ended(); }));
    EXPECT_TRUE(arrived("complete"));
    EXPECT_EQ(view_->location(), site.url("/a"));
    // The history is now /a and /b with /a current: one entry ahead and none behind.
    EXPECT_TRUE(view_->canGoForward());
    EXPECT_FALSE(view_->canGoBack());

    // A page from text takes the place of the entry it replaces, as the double has it.
    ASSERT_TRUE(loadAndWait(site.url("/b")));
    notices_.clear();
    // The history is /a, /b before this call and /a, /video after it, so going back lands on /a
    // and not on /b. The site has no /video page; the address just names the text that is passed
    // in.
    view_->loadHtml(u"<p>\u0648\u06CC\u062F\u06CC\u0648</p>", site.url("/video"));
    ASSERT_TRUE(waitFor([this] { return ended(); }));
    EXPECT_EQ(view_->location(), site.url("/video"));
    ASSERT_TRUE(view_->canGoBack());
    notices_.clear();
    view_->goBack();
    ASSERT_TRUE(waitFor([this] { return ended(); }));
    EXPECT_EQ(view_->location(), site.url("/a"));
}

TEST_F(GtkWebViewTest, RefusedConnectionFailsAndStoppedOrSupersededLoadsDoNot) {
    const String refused = fromUtf8("http://127.0.0.1:" + std::to_string(closedPort()) + "/");
    EXPECT_FALSE(loadAndWait(refused));
    ASSERT_EQ(count("error"), 1u);
    const Notice& failure = *std::find_if(notices_.begin(), notices_.end(), [](auto& n) { return n.type == "error"; });
    EXPECT_EQ(failure.location, toUtf8(refused));
    EXPECT_FALSE(failure.text.empty());
    EXPECT_EQ(count("complete"), 0u);

    LoopbackSite site;
    // Superseded: a slow load, then another address before it answers.
    notices_.clear();
    view_->loadUrl(site.url("/slow"));
    ASSERT_TRUE(waitFor([this] { return arrived("locationChanging"); }));
    view_->loadUrl(site.url("/a"));
    ASSERT_TRUE(waitFor([this] { return arrived("complete"); }));
    idle(std::chrono::milliseconds(500));
    EXPECT_EQ(count("error"), 0u);
    EXPECT_EQ(count("complete"), 1u);
    EXPECT_EQ(view_->location(), site.url("/a"));

    // Stopped: nothing failed and nothing completed, and the view is idle.
    notices_.clear();
    view_->loadUrl(site.url("/slow"));
    ASSERT_TRUE(waitFor([this] { return arrived("locationChanging"); }));
    EXPECT_TRUE(view_->loading());
    view_->stop();
    EXPECT_TRUE(waitFor([this] { return !view_->loading(); }));
    idle(std::chrono::milliseconds(1000));
    EXPECT_EQ(count("error"), 0u);
    EXPECT_EQ(count("complete"), 0u);
    EXPECT_EQ(view_->location(), site.url("/a"));
}

TEST_F(GtkWebViewTest, PagesAreAskedForInPersianFirst) {
    LoopbackSite site;
    ASSERT_TRUE(loadAndWait(site.url("/a")));
    const std::string languages = site.languages();
    EXPECT_TRUE(languages.starts_with("fa")) << languages;
    EXPECT_NE(languages.find("en"), std::string::npos) << languages;
}

// A link straight to a video or to a file the engine cannot show ends the load as complete: the
// view shows the video in the engine's own player, or keeps its page, and is idle again.
TEST_F(GtkWebViewTest, AVideoOrAFileTheViewCannotShowCompletes) {
    LoopbackSite site;
    ASSERT_TRUE(loadAndWait(site.url("/a")));
    for (const char* path : {"/clip.mp4", "/data.bin"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(loadAndWait(site.url(path))) << (notices_.empty() ? "" : notices_.back().text);
        EXPECT_EQ(count("error"), 0u);
        EXPECT_TRUE(waitFor([this] { return !view_->loading(); }));
        idle(std::chrono::milliseconds(300));
        EXPECT_EQ(count("complete"), 1u);
    }
}

TEST_F(GtkWebViewTest, HttpErrorStatusIsAFailure) {
    LoopbackSite site;
    EXPECT_FALSE(loadAndWait(site.url("/missing")));
    // The engine also receives the body of the 404, so this leaves time for a second error or a
    // late "complete" to show up.
    idle(std::chrono::milliseconds(300));
    ASSERT_EQ(count("error"), 1u);
    const Notice& failure = *std::find_if(notices_.begin(), notices_.end(), [](auto& n) { return n.type == "error"; });
    // For an HTTP failure the error's code is the status itself.
    EXPECT_EQ(failure.code, 404);
    EXPECT_EQ(failure.location, toUtf8(site.url("/missing")));
    EXPECT_EQ(count("complete"), 0u);
}

// Certificates are verified: a self-signed server is a failed load, and its page never shows.
TEST_F(GtkWebViewTest, UntrustedCertificateIsAFailure) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    ASSERT_NE(key, nullptr);
    X509* cert = X509_new();
    // X.509 counts versions from zero, so 2 stands for version 3.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from now for 3600 seconds, so the certificate is not refused for being out of date.
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer and subject are the same name and the certificate is signed with its own key, so it
    // leads to no known authority.
    X509_set_issuer_name(cert, name);
    // Signing comes last because the signature covers the fields set above. X509_sign returns the
    // signature's length, and 0 means failure.
    ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
    httplib::SSLServer server(cert, key);
    // The server's TLS context holds its own references to both, so ours can be released.
    X509_free(cert);
    EVP_PKEY_free(key);
    ASSERT_TRUE(server.is_valid());
    // Written on a server thread and read here after serving has been joined.
    std::atomic<bool> reached{false};
    server.Get("/secret", [&](const httplib::Request&, httplib::Response& res) {
        reached = true;
        res.set_content("<title>secret</title>", "text/html");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const String url = fromUtf8("https://127.0.0.1:" + std::to_string(port) + "/secret");
    // Not fatal on purpose: leaving the test before join() would destroy a running std::thread and
    // end the process.
    EXPECT_FALSE(loadAndWait(url));
    server.stop();
    serving.join();
    ASSERT_EQ(count("error"), 1u);
    // Verification fails during the TLS handshake, before an HTTP request is sent, so the handler
    // must not have run.
    EXPECT_FALSE(reached) << "no request goes to an untrusted peer";
    EXPECT_NE(view_->title(), u"secret");
}

// The overlay gives a view exactly its viewport, cut at the window's edges: never the size the
// engine last had or its page asks for, whether the viewport shrinks, grows or a second view
// comes after a larger one.
TEST_F(GtkWebViewTest, AViewGetsExactlyItsViewportWhateverItWasBefore) {
    view_->loadHtml(u"<!DOCTYPE html><html><body style=\"margin:0;height:3000px;background:#2060A0\"></body></html>");
    ASSERT_TRUE(waitFor([this] { return ended(); }));
    auto placed = [](GtkWidget* widget, GtkWidget* window, int x, int y, int w, int h) {
        graphene_point_t corner{0, 0}, origin{};
        return gtk_widget_get_width(widget) == w && gtk_widget_get_height(widget) == h &&
               gtk_widget_compute_point(widget, window, &corner, &origin) && origin.x == x && origin.y == y;
    };
    auto* widget = static_cast<GtkWidget*>(view_->nativeHandle());
    ASSERT_TRUE(waitFor([&] { return placed(widget, window_.window, 20, 30, 400, 300); }));
    struct Step {
        const char* name;
        Rect viewport;
        int x, y, w, h;
    } steps[] = {
        {"shrunk", {20, 30, 200, 100}, 20, 30, 200, 100},
        {"moved and grown", {0, 60, 640, 380}, 0, 60, 640, 380},
        {"shrunk again", {10, 10, 300, 150}, 10, 10, 300, 150},
        {"past the window's right and bottom", {600, 400, 200, 200}, 600, 400, 40, 80},
        {"past its left and top", {-20, -10, 100, 60}, 0, 0, 80, 50},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        view_->setViewport(s.viewport);
        EXPECT_TRUE(waitFor([&] { return placed(widget, window_.window, s.x, s.y, s.w, s.h); },
                            std::chrono::seconds(5)))
            << gtk_widget_get_width(widget) << "x" << gtk_widget_get_height(widget);
    }

    auto second = std::dynamic_pointer_cast<GtkWebView>(WebView::create());
    ASSERT_TRUE(second);
    second->setViewport({50, 70, 120, 90});
    second->attach();
    second->loadHtml(u"<!DOCTYPE html><html><body style=\"margin:0;height:3000px\"></body></html>");
    auto* other = static_cast<GtkWidget*>(second->nativeHandle());
    EXPECT_TRUE(waitFor([&] { return !second->loading() && placed(other, window_.window, 50, 70, 120, 90); },
                        std::chrono::seconds(20)))
        << gtk_widget_get_width(other) << "x" << gtk_widget_get_height(other);
    second->dispose();
}

TEST_F(GtkWebViewTest, SnapshotDrawsTheViewportIntoABitmap) {
    view_->loadHtml(u"<!DOCTYPE html><html><body style=\"margin:0;background:#2060A0\"></body></html>");
    ASSERT_TRUE(waitFor([this] { return ended(); }));
    GtkWidget* widget = static_cast<GtkWidget*>(view_->nativeHandle());
    ASSERT_TRUE(waitFor([&] { return gtk_widget_get_width(widget) == 400; }));
    // Half the viewport's size: the picture is scaled into it. The engine may need a frame or
    // two after the load before the page's colour is what it draws.
    auto shot = BitmapData::create(200, 150, false, 0xFF000000);
    bool painted = false;
    for (int tries = 0; tries < 50 && !painted; ++tries) {
        // Has three states: -1 while no answer came, 0 for not drawn, 1 for drawn. The callback
        // writes to this local, so the answer is awaited before the next round.
        int answer = -1;
        view_->snapshot(shot, [&](bool drawn) { answer = drawn; });
        EXPECT_EQ(answer, -1) << "never inside the call";
        ASSERT_TRUE(waitFor([&] { return answer >= 0; }));
        ASSERT_EQ(answer, 1);
        // Samples the centre and two points one pixel in from opposite corners: the last pixel is
        // 199, 149, so 198, 148 avoids the outermost edge. A picture that is not scaled to the
        // whole bitmap would miss one of them.
        painted = shot->getPixel(100, 75) == 0x2060A0u && shot->getPixel(1, 1) == 0x2060A0u &&
                  shot->getPixel(198, 148) == 0x2060A0u;
        // With up to 50 tries and 100 ms between them, the engine gets about 5 seconds to paint
        // the colour.
        if (!painted) idle(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(painted) << std::hex << shot->getPixel(100, 75);

    // Not shown: nothing is drawn.
    view_->detach();
    auto none = BitmapData::create(10, 10, false, 0xFF000000);
    int answer = -1;
    view_->snapshot(none, [&](bool drawn) { answer = drawn; });
    ASSERT_TRUE(waitFor([&] { return answer >= 0; }));
    // A detached view still answers, with false, and the bitmap keeps the black it was created
    // with.
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(none->getPixel32(5, 5), 0xFF000000u);
}

TEST_F(GtkWebViewTest, OptionsReachTheEngine) {
    struct Case {
        bool inlinePlayback, autoplay;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        WebViewOptions options;
        options.allowsInlineMediaPlayback = c.inlinePlayback;
        options.autoplayMedia = c.autoplay;
        // Accepted, with nothing to map to on this engine.
        options.scalesContentToView = true;
        options.bouncesAtScrollEnds = false;
        auto view = std::dynamic_pointer_cast<GtkWebView>(WebView::create(options));
        ASSERT_TRUE(view);
        WebKitSettings* settings = webkit_web_view_get_settings(view->webView());
        EXPECT_EQ(bool(webkit_settings_get_media_playback_allows_inline(settings)), c.inlinePlayback);
        EXPECT_EQ(bool(webkit_settings_get_media_playback_requires_user_gesture(settings)), !c.autoplay);
        // Nothing is kept between the views that pages open and close.
        EXPECT_EQ(webkit_web_context_get_cache_model(webkit_web_view_get_context(view->webView())),
                  WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        view->dispose();
    }
}

// A view made ahead of its use (the viewer's document box) costs no engine until it shows something.
TEST_F(GtkWebViewTest, TheEngineIsMadeOnlyWhenAViewFirstLoadsOrTakesItsPlace) {
    LoopbackSite site;
    auto waiting = std::dynamic_pointer_cast<GtkWebView>(WebView::create());
    ASSERT_TRUE(waiting);
    waiting->setViewport({0, 0, 200, 100});
    waiting->setVisible(true);
    waiting->detach();
    EXPECT_EQ(waiting->location(), u"");
    EXPECT_FALSE(waiting->loading());
    EXPECT_FALSE(waiting->canGoBack());
    EXPECT_FALSE(waiting->hasEngine());

    bool complete = false;
    waiting->addEventListener(Event::COMPLETE, [&](Event&) { complete = true; });
    waiting->loadUrl(site.url("/a"));
    EXPECT_TRUE(waiting->hasEngine());
    ASSERT_TRUE(waitFor([&] { return complete; }));
    EXPECT_TRUE(waitFor([&] { return waiting->title() == u"page a"; }));
    waiting->dispose();

    auto placed = WebView::create();
    placed->setViewport({0, 0, 200, 100});
    placed->attach();
    auto* widget = static_cast<GtkWidget*>(placed->nativeHandle());
    ASSERT_TRUE(widget);
    EXPECT_EQ(gtk_widget_get_parent(widget), gtk_widget_get_parent(static_cast<GtkWidget*>(view_->nativeHandle())));
    placed->dispose();

    // Disposed before any use: nothing is made afterwards either.
    auto unused = std::dynamic_pointer_cast<GtkWebView>(WebView::create());
    unused->dispose();
    unused->loadUrl(site.url("/a"));
    EXPECT_FALSE(unused->hasEngine());
    EXPECT_EQ(unused->webView(), nullptr);
}

TEST_F(GtkWebViewTest, DisposedViewLeavesTheOverlayAndIgnoresCalls) {
    LoopbackSite site;
    ASSERT_TRUE(loadAndWait(site.url("/a")));
    GtkWidget* widget = static_cast<GtkWidget*>(view_->nativeHandle());
    g_object_ref(widget);
    EXPECT_NE(gtk_widget_get_parent(widget), nullptr);
    view_->dispose();
    EXPECT_EQ(gtk_widget_get_parent(widget), nullptr);
    EXPECT_EQ(view_->webView(), nullptr);
    view_->loadUrl(u"about:blank");
    EXPECT_FALSE(view_->canGoBack());
    // Ours was the last reference: the engine's view goes with the disposed view.
    gpointer gone = widget;
    g_object_add_weak_pointer(G_OBJECT(widget), &gone);
    g_object_unref(widget);
    pump();
    EXPECT_EQ(gone, nullptr) << "the engine's view outlives its disposal";
    if (gone) g_object_remove_weak_pointer(G_OBJECT(gone), &gone);
    EXPECT_EQ(GtkWebView::sandboxFolders().back(), dir_) << "the fixture folder is readable by pages";

    // The window closing takes the views still open with it.
    auto open = WebView::create();
    ASSERT_TRUE(std::dynamic_pointer_cast<GtkWebView>(open));
    open->attach();
    host::removeGtkWebView();
    EXPECT_TRUE(open->disposed());
    EXPECT_FALSE(open->attached());
    EXPECT_TRUE(std::dynamic_pointer_cast<ScriptedWebView>(WebView::create())) << "the double is back";
}

}  // namespace
