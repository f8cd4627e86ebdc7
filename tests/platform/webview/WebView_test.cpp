// The web view's face against its headless double: the factory hook, loads and their notices
// on the frame loop, history, failures, refused addresses, placement in the host's layer and
// disposal.
#include "platform/media/WebView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Trace.h"
#include "platform/display/Stage.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/PlatformInfo.h"

using namespace platform;

namespace {

// The host's overlay, reduced to what it was told.
class RecordingLayer : public NativeView::Layer {
  public:
    // Attach and detach are logged as bare words, because the tests check the order of the calls
    // and not which view made them.
    void attach(NativeView&) override { log.push_back("attach"); }
    void detach(NativeView&) override { log.push_back("detach"); }
    void update(NativeView& v) override {
        const Rect& r = v.viewport();
        // Coordinates are cut to whole numbers to keep the text short: a box at 10, 20 of 300 by
        // 200 reads "update 10,20 300x200", with " hidden" after it when the view is invisible.
        log.push_back("update " + std::to_string(int(r.x)) + "," + std::to_string(int(r.y)) + " " +
                      std::to_string(int(r.width)) + "x" + std::to_string(int(r.height)) +
                      (v.visible() ? "" : " hidden"));
    }
    std::vector<std::string> log;
};

class WebViewTest : public ::testing::Test {
  protected:
    // Resetting on both sides protects each test from leftovers of earlier ones and leaves nothing
    // behind for other suites in the same process.
    void SetUp() override { resetAll(); }
    void TearDown() override { resetAll(); }
    // Puts back the process-wide state these tests change. A null factory brings back the headless
    // double, and a window size of 0 by 0 hands the size back to the stage. The host must be
    // cleared because the layers are locals of the test bodies and are gone by TearDown.
    static void resetAll() {
        Clock::useVirtual(true);
        FrameLoop::instance().reset();
        WebView::setFactory(nullptr);
        WebView::setSupported(true);
        ScriptedWebView::forgetMade();
        NativeView::setHost(nullptr);
        PlatformInfo::setNativeWindowSize(0, 0);
    }

    // Needs the default factory, since any other could return a view that is not the double. The
    // listeners turn events into text in notices, which step() hands out.
    std::shared_ptr<ScriptedWebView> make() {
        auto view = std::dynamic_pointer_cast<ScriptedWebView>(WebView::create());
        EXPECT_TRUE(view);
        for (const char16_t* type : {LocationChangeEvent::LOCATION_CHANGING, LocationChangeEvent::LOCATION_CHANGE,
                                     Event::COMPLETE, ErrorEvent::ERROR})
            view->addEventListener(type, [this](Event& e) { notices.push_back(describe(e)); });
        return view;
    }
    // Gives "complete" on its own, "locationChange" with its address, and "error" with address,
    // code and text, so a whole frame can be compared as a list of strings.
    static std::string describe(Event& e) {
        std::string out = toUtf8(e.type());
        if (auto* l = e.as<LocationChangeEvent>()) out += " " + toUtf8(l->location);
        if (auto* f = e.as<WebViewErrorEvent>())
            out += " " + toUtf8(f->location) + " " + std::to_string(f->errorID) + " " + toUtf8(f->text);
        return out;
    }
    // Runs one frame and returns what has arrived since the last call. A moved-from vector has no
    // guaranteed content, so it is cleared explicitly before the next frame.
    std::vector<std::string> step() {
        FrameLoop::instance().step();
        auto out = std::move(notices);
        notices.clear();
        return out;
    }

    std::vector<std::string> notices;
};

using Notices = std::vector<std::string>;

TEST_F(WebViewTest, FactoryHookAndSupport) {
    auto first = WebView::create();
    ASSERT_TRUE(std::dynamic_pointer_cast<ScriptedWebView>(first));
    EXPECT_EQ(ScriptedWebView::last(), first);

    std::shared_ptr<WebView> installed;
    WebViewOptions seen;
    WebView::setFactory([&](const WebViewOptions& o) {
        // Copies the options, so the test can check that create() passed them on to the factory.
        seen = o;
        installed = std::make_shared<ScriptedWebView>(o);
        return installed;
    });
    EXPECT_TRUE(WebView::hasFactory());
    auto second = WebView::create({.autoplayMedia = true, .background = std::nullopt});
    EXPECT_EQ(second, installed);
    EXPECT_TRUE(seen.autoplayMedia);
    EXPECT_FALSE(second->options().background);
    // The second view is a ScriptedWebView too, but the hook built it directly, so it does not
    // join the list.
    EXPECT_EQ(ScriptedWebView::made().size(), 1u) << "only views of the default double are listed";

    TraceCapture log;
    // A factory that throws must not bring down the caller: create() returns null and the reason
    // goes to the trace.
    WebView::setFactory([](const WebViewOptions&) -> std::shared_ptr<WebView> { throw std::runtime_error("no GL"); });
    EXPECT_EQ(WebView::create(), nullptr);
    // A factory may also return null without throwing, and create() passes that on.
    WebView::setFactory([](const WebViewOptions&) { return std::shared_ptr<WebView>(); });
    EXPECT_EQ(WebView::create(), nullptr);
    EXPECT_TRUE(log.contains("could not start: no GL"));

    WebView::setFactory(nullptr);
    // The factory is cleared first, so the null below comes from the missing support and not from
    // a failing hook.
    WebView::setSupported(false);
    EXPECT_FALSE(WebView::isSupported());
    EXPECT_EQ(WebView::create(), nullptr);
}

TEST_F(WebViewTest, NoticesArriveOnTheNextFrameInOrder) {
    auto view = make();
    // The blanks around the address are trimmed before it is loaded, reported or recorded.
    view->loadUrl(u"  https://example.test/a  ");
    EXPECT_EQ(view->pendingLoad(), u"https://example.test/a");
    EXPECT_TRUE(notices.empty()) << "nothing is dispatched inside the call";
    EXPECT_EQ(step(), (Notices{"locationChanging https://example.test/a"}));

    // The test plays the engine here: a load stays pending until completeLoad() or failLoad() ends
    // it.
    EXPECT_TRUE(view->completeLoad(u"\u0635\u0641\u062D\u0647"));
    EXPECT_EQ(view->location(), u"https://example.test/a") << "the state changes at once";
    EXPECT_EQ(view->title(), u"\u0635\u0641\u062D\u0647");
    // Location and title changed inside completeLoad(), while both notices waited for this frame.
    EXPECT_EQ(step(), (Notices{"locationChange https://example.test/a", "complete"}));
    EXPECT_FALSE(view->completeLoad()) << "nothing is loading";

    // A load superseded by the next one ends without a notice of its own.
    view->loadUrl(u"https://example.test/slow");
    view->loadUrl(u"https://example.test/b");
    view->completeLoad();
    // Both loads were announced, since the first notice was already queued when the second load
    // began, but only /b is completed.
    EXPECT_EQ(step(), (Notices{"locationChanging https://example.test/slow", "locationChanging https://example.test/b",
                               "locationChange https://example.test/b", "complete"}));

    view->loadUrl(u"https://example.test/stopped");
    view->stop();
    EXPECT_FALSE(view->pendingLoad());
    // stop() does not take back the announcement that was already queued; it just adds no ending.
    EXPECT_EQ(step(), (Notices{"locationChanging https://example.test/stopped"}));
    EXPECT_EQ(view->location(), u"https://example.test/b");

    // The record holds what the owner asked for, in order and with trimmed addresses. The
    // completeLoad() calls are the engine's side and do not appear.
    const std::vector<ScriptedWebView::Call> calls = {{u"loadUrl", u"https://example.test/a", {}},
                                                      {u"loadUrl", u"https://example.test/slow", {}},
                                                      {u"loadUrl", u"https://example.test/b", {}},
                                                      {u"loadUrl", u"https://example.test/stopped", {}},
                                                      {u"stop", {}, {}}};
    EXPECT_EQ(view->calls(), calls);
}

TEST_F(WebViewTest, HistoryBackForwardAndPagesFromText) {
    auto view = make();
    EXPECT_FALSE(view->canGoBack());
    view->goBack();  // nothing to go back to: ignored
    EXPECT_TRUE(view->calls().empty());

    // There is no entry to replace yet, so this page becomes the first one, under about:blank.
    view->loadHtml(u"<p>\u0633\u0644\u0627\u0645</p>");
    view->completeLoad();
    EXPECT_EQ(view->location(), u"about:blank");
    view->loadUrl(u"https://example.test/a");
    view->completeLoad();
    view->followLink(u"https://example.test/b");  // a link inside the page
    view->completeLoad();
    EXPECT_EQ(view->history(), (std::vector<String>{u"about:blank", u"https://example.test/a", u"https://example.test/b"}));

    ASSERT_TRUE(view->canGoBack());
    EXPECT_FALSE(view->canGoForward());
    view->goBack();
    // The step back is itself a load: the location stays at /b until completeLoad() and then moves
    // to /a.
    EXPECT_EQ(view->location(), u"https://example.test/b") << "back shows its page once it has loaded";
    view->completeLoad();
    EXPECT_EQ(view->location(), u"https://example.test/a");
    EXPECT_TRUE(view->canGoForward());

    // A page from text takes the place of the current entry; the forward entry stays.
    view->loadHtml(u"<video controls></video>", u"https://example.test/video");
    view->completeLoad();
    // The history had /a at index 1. The page from text takes that slot, and /b stays at index 2,
    // so going forward still works.
    EXPECT_EQ(view->history(),
              (std::vector<String>{u"about:blank", u"https://example.test/video", u"https://example.test/b"}));
    EXPECT_EQ(view->html(), u"<video controls></video>");
    EXPECT_EQ(view->historyIndex(), 1);

    view->goForward();
    view->completeLoad();
    EXPECT_EQ(view->location(), u"https://example.test/b");
    view->goBack();
    view->completeLoad();
    // A new load drops what lay ahead.
    view->loadUrl(u"https://example.test/c");
    view->completeLoad();
    EXPECT_EQ(view->history(),
              (std::vector<String>{u"about:blank", u"https://example.test/video", u"https://example.test/c"}));
    EXPECT_FALSE(view->canGoForward());

    // A reload loads the current address again without adding an entry.
    view->reload();
    EXPECT_EQ(view->pendingLoad(), u"https://example.test/c");
    view->completeLoad();
    EXPECT_EQ(view->history().size(), 3u);
}

TEST_F(WebViewTest, FailedLoadsReportTheirAddressAndKeepThePage) {
    auto view = make();
    view->loadUrl(u"https://example.test/a");
    view->completeLoad();
    // Takes the first load's notices out of the way, so the list below holds those of the failing
    // load alone.
    step();
    view->loadUrl(u"http://127.0.0.1:9/");
    EXPECT_TRUE(view->failLoad(-1, u"Could not connect"));
    // The first call ended the pending load, so nothing is left to fail and no second error is
    // queued.
    EXPECT_FALSE(view->failLoad(-1, u"again")) << "a load fails once";
    EXPECT_EQ(step(), (Notices{"locationChanging http://127.0.0.1:9/", "error http://127.0.0.1:9/ -1 Could not connect"}));
    EXPECT_EQ(view->location(), u"https://example.test/a");
    // The failed address did not enter the history; /a is still the single entry.
    EXPECT_FALSE(view->canGoBack());
}

TEST_F(WebViewTest, OnlyWebAndLocalAddressesAreLoaded) {
    struct Case {
        String url;
        bool loaded;
    };
    // Covers a scheme in capitals, an address with nothing after its scheme, an empty one and one
    // with a line break in it, beside the schemes that are accepted or refused.
    const Case cases[] = {
        {u"https://example.test/", true},
        {u"HTTP://example.test/", true},
        {u"file:///tmp/a.pdf", true},
        {u"about:blank", true},
        {u"javascript:alert(1)", false},
        {u"data:text/html,<script>1</script>", false},
        {u"ftp://example.test/", false},
        {u"", false},
        {u"https:", false},
        {u"https://example.test/\nx", false},
    };
    auto view = make();
    TraceCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.url));
        // Cleared for each case, so one recorded call means the address was accepted and none
        // means it was refused.
        view->clearCalls();
        view->loadUrl(c.url);
        EXPECT_EQ(view->calls().size(), c.loaded ? 1u : 0u);
    }
    EXPECT_TRUE(log.contains("refused to load an address of scheme \"javascript\""));
    EXPECT_FALSE(log.contains("alert")) << "a refused address is not logged whole";

    // A refused base does not stop a page from text: the base is dropped and the page loads as
    // about:blank.
    view->loadHtml(u"<p>x</p>", u"javascript:alert(2)");
    EXPECT_EQ(view->calls().back().base, u"");
    EXPECT_EQ(view->pendingLoad(), u"about:blank");
}

TEST_F(WebViewTest, PlacementReachesTheHostOnlyWhileAttached) {
    RecordingLayer layer;
    NativeView::setHost(&layer);
    auto view = make();
    // The viewport is remembered while detached and passed on by attach(), which is why the log
    // below starts with "attach" and then this box.
    view->setViewport({10, 20, 300, 200});
    EXPECT_TRUE(layer.log.empty()) << "a detached view is nobody's business";
    EXPECT_FALSE(view->shown());

    view->attach();
    // Attaching twice must reach the host once, so the log holds a single "attach".
    view->attach();
    EXPECT_TRUE(view->shown());
    view->setViewport({0, 200, 400, 225});
    view->setVisible(false);
    EXPECT_FALSE(view->shown());
    view->detach();
    // Set after detaching, so this box must not appear in the log.
    view->setViewport({1, 1, 1, 1});
    EXPECT_EQ(layer.log, (std::vector<std::string>{"attach", "update 10,20 300x200", "update 0,200 400x225",
                                                   "update 0,200 400x225 hidden", "detach"}));

    layer.log.clear();
    view->attach();
    // Queues a "locationChanging" that has not been delivered when the view is disposed; the empty
    // step() below shows that it is dropped.
    view->loadUrl(u"https://example.test/");
    view->dispose();
    EXPECT_TRUE(view->disposed());
    EXPECT_FALSE(view->attached());
    EXPECT_EQ(layer.log.back(), "detach");
    EXPECT_EQ(view->calls().back().name, u"dispose");

    TraceCapture log;
    view->loadUrl(u"https://example.test/later");
    view->attach();
    EXPECT_FALSE(view->attached());
    EXPECT_FALSE(view->completeLoad());
    EXPECT_TRUE(log.contains("loadUrl on a disposed view ignored"));
    EXPECT_TRUE(step().empty()) << "notices queued before disposal are dropped";
    // The load above never completed, so the view never had a location.
    EXPECT_EQ(view->location(), u"");

    // A view dropped while attached leaves the overlay.
    auto other = make();
    other->attach();
    layer.log.clear();
    // No detach() is called here; destroying the view has to do it. The pointer must be the last
    // owner, so the double's list of made views may not keep it alive.
    other.reset();
    EXPECT_EQ(layer.log, (std::vector<std::string>{"detach"}));
}

TEST_F(WebViewTest, NativeWindowFollowsTheStageSurfaceUntilTheHostSetsIt) {
    EXPECT_EQ(PlatformInfo::nativeWindowWidth(), 0);
    auto stage = Stage::create(768, 1024);
    // The surface differs from the stage's own 768 by 1024, so the checks show which of the two
    // sizes is reported.
    stage->setSurfaceSize(400, 900);
    FrameLoop::instance().setStage(stage);
    EXPECT_EQ(PlatformInfo::nativeWindowWidth(), 400);
    EXPECT_EQ(PlatformInfo::nativeWindowHeight(), 900);
    // A size set by the host wins over the stage's surface until 0 by 0 gives it up again.
    PlatformInfo::setNativeWindowSize(1280, 720);
    EXPECT_EQ(PlatformInfo::nativeWindowWidth(), 1280);
    EXPECT_EQ(PlatformInfo::nativeWindowHeight(), 720);
    PlatformInfo::setNativeWindowSize(0, 0);
    EXPECT_EQ(PlatformInfo::nativeWindowHeight(), 900);
}

}  // namespace

TEST_F(WebViewTest, SnapshotsDrawLaterAndOnlyWhatIsShown) {
    RecordingLayer layer;
    NativeView::setHost(&layer);
    auto view = make();
    view->setViewport({0, 0, 40, 30});
    std::vector<bool> answers;
    auto heard = [&](bool drawn) { answers.push_back(drawn); };

    // Not attached: nothing is drawn, and the answer still comes later.
    auto black = BitmapData::create(4, 4, false, 0xFF000000);
    view->snapshot(black, heard);
    EXPECT_TRUE(answers.empty());
    step();
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(black->getPixel32(0, 0), 0xFF000000u);
    // The counter leaves out requests made while the view is not shown.
    EXPECT_EQ(view->snapshots(), 0);

    // Shown: the double's picture, scaled to the bitmap, on the next frame.
    view->attach();
    auto shot = BitmapData::create(20, 10, false, 0xFF000000);
    view->snapshot(shot, heard);
    EXPECT_EQ(shot->getPixel32(0, 0), 0xFF000000u) << "never inside the call";
    step();
    EXPECT_EQ(answers.back(), true);
    // The bitmap is 10 rows high, so row 4 is the last of the upper half and row 5 the first of
    // the lower. Testing both sides of the middle shows that the picture was scaled to the
    // bitmap's height.
    EXPECT_EQ(shot->getPixel32(0, 4), ScriptedWebView::kSnapshotTop);
    EXPECT_EQ(shot->getPixel32(19, 5), ScriptedWebView::kSnapshotBottom);

    // A bitmap dropped before the answer is left alone; a disposed view draws nothing.
    auto dropped = BitmapData::create(2, 2, false, 0xFF000000);
    // Watches the bitmap without owning it: once dropped is reset, the pending snapshot must not
    // keep it alive.
    std::weak_ptr<BitmapData> weak = dropped;
    view->snapshot(dropped, heard);
    dropped.reset();
    step();
    EXPECT_TRUE(weak.expired());
    // The view is shown, but its target is gone, so the answer is false.
    EXPECT_EQ(answers.back(), false);
    view->dispose();
    // The callback may be left out.
    view->snapshot(shot);
    step();
    // The counted requests are the one into shot and the one whose bitmap was dropped; those made
    // before attach() and after dispose() are not included.
    EXPECT_EQ(view->snapshots(), 2);
}
