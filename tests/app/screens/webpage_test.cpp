// The web pages of the page table and the page "GoWeb" on the headless host, over the scripted
// web view: placement, the view's own back history before the shell's, covering pop-ups, load
// errors, the openers of fixed addresses and every row of the page table.
#include "app/Hints.h"
#include "app/ScrollDX.h"
#include "app/Skyvane/Pages/WebViewPage.h"
#include "app/classFolder/NoNet.h"
#include "app/classFolder/Scroller.h"
#include "app/classFolder/counter.h"
#include "app/iVOTRA/ui/pages/Enter.h"
#include "app/iVOTRA/ui/pages/InlineURL.h"
#include "app/sliderMenu/SliderManager.h"
#include "platform/display/DisplayVersion.h"
#include "platform/media/WebView.h"
#include "tests/app/screens/ScreensTestEnv.h"

namespace {

using platform::Rect;
using platform::ScriptedWebView;
using platform::String;
using Skyvane::Pages::WebViewPage;

class WebPages : public ScriptedViewsTest {
  protected:
    std::shared_ptr<ScriptedWebView> view() const { return ScriptedWebView::last(); }
    WebViewPage* web() const { return page<WebViewPage>(); }
    bool backShown() const { return part(u"back_mc") && part(u"back_mc")->visible(); }
    bool busyShown() const { return part(u"preloader_mc") && part(u"preloader_mc")->visible(); }
    // Every control of the page and of the app stays outside the view; the view hides from
    // the first frame the side menu starts to lie over any part of it.
    void controlsStayFreeAt(int w, int h) {
        using iVOTRA::ui::pages::InlineURL;
        startApp(true, w, h);
        auto onScreen = [&](const char16_t* name, const platform::DisplayObject* in) {
            auto part = Obj::get(name, in);
            EXPECT_TRUE(part) << platform::toUtf8(name);
            return part ? host->stage().stageToSurface().applyBounds(part->getBounds(&host->stage()))
                        : Rect{};
        };
        auto clear = [&](const Rect& control, const char* what) {
            const Rect overlap = control.intersection(view()->viewport());
            EXPECT_FALSE(overlap.width > 1 && overlap.height > 1) << what << " lies under the view";
        };
        tapLink(u"Videoamoozeshi_filter");
        arrive();
        ASSERT_TRUE(view()->shown());
        clear(onScreen(u"tab_mc", app.get()), "the side menu's tab");
        for (const char16_t* name : {u"back_mc", u"downloader_mc"})
            clear(onScreen(name, web()), platform::toUtf8(name).c_str());
        const Rect tab = onScreen(u"tab_mc", app.get());
        EXPECT_NEAR(tab.x + tab.width, w - 12 * WebViewPage::stageScale(host->stage()), 1)
            << "at the right edge";
        // The strip's own parts stand beside the footer's banner, never over it.
        auto footer = Obj::get(u"paeen_css", app->mainAnim.get());
        ASSERT_TRUE(footer);
        const Rect banner = onScreen(u"banner_mc", footer.get());
        EXPECT_GT(banner.width, 300 * WebViewPage::stageScale(host->stage()));
        for (const char16_t* name : {u"back_mc", u"preloader_mc", u"downloader_mc"}) {
            const Rect overlap = onScreen(name, web()).intersection(banner);
            EXPECT_FALSE(overlap.width > 1 && overlap.height > 1) << platform::toUtf8(name) << " covers the banner";
        }
        const Rect overlap = tab.intersection(banner);
        EXPECT_FALSE(overlap.width > 1 && overlap.height > 1) << "the tab covers the banner";

        // A drag from the right edge: the menu's first step lies over the view's right side only,
        // far from its centre.
        host->pointerDown(w - 2, h / 2.0);
        host->pointerMove(w - 62, h / 2.0);
        host->step();
        EXPECT_FALSE(view()->visible()) << "hidden from the first frame of the drag";
        host->pointerUp(w - 62, h / 2.0);
        ASSERT_TRUE(stepUntil([&] { return view()->visible(); }, 60)) << "shown again once the menu is back";
        sliderMenu::SliderManager::openMenu();
        host->step();
        EXPECT_FALSE(view()->visible()) << "hidden from the first frame of opening";
        sliderMenu::SliderManager::hide(true);
        host->step(30);
        EXPECT_TRUE(view()->visible());

        // "GoWeb" starts below the title band, so its back and home buttons stay free.
        pressBack();
        settle();
        ScriptedWebView::forgetMade();
        tapLink(u"View");
        ASSERT_TRUE(stepUntil([&] { return page<InlineURL>() && pageOpen(); }, 100));
        settle();
        ASSERT_TRUE(view() && view()->shown());
        auto expected = WebViewPage::devicePixels(contents::Contents::config->pageRect(),
                                                  WebViewPage::stageScale(host->stage()), w, h);
        ASSERT_TRUE(expected);
        EXPECT_EQ(view()->viewport(), *expected);
        auto bar = Obj::get(u"title_css", app.get());
        ASSERT_TRUE(bar);
        for (const char16_t* name : {u"backButtonDispatcher", u"home"})
            clear(onScreen(name, bar.get()), platform::toUtf8(name).c_str());
        clear(onScreen(u"tab_mc", app.get()), "the side menu's tab");
    }
    // The scripted view answers its pending load and a frame passes.
    void arrive() {
        ASSERT_TRUE(view()->completeLoad());
        host->step(2);
    }
};

// ---------------------------------------------------------------- placement

TEST_F(WebPages, DevicePixelsAreScaledRoundedHalfUpAndCutAtTheEdges) {
    // Position and size are scaled and rounded separately, then the result is cut to the 768 by
    // 1366 surface. In "halves go up" the width 10.5 becomes 11 by itself; rounding the edges 0.5
    // and 11 would have given 10. In "negative halves go up" x goes from -2.5 to -2, so 20 wide
    // ends at 18 and the cut leaves 0 to 18.
    struct Case {
        const char* name;
        Rect in;
        double scale;
        std::optional<Rect> out;
    } cases[] = {
        {"shipped page area", {0, 175, 768, 1131}, 1, Rect{0, 175, 768, 1131}},
        {"scaled", {0, 175, 500, 600}, 1.40625, Rect{0, 246, 703, 844}},
        {"halves go up", {0.5, 1.5, 10.5, 2.5}, 1, Rect{1, 2, 11, 3}},
        {"below a half goes down", {0.49, 1.2, 10.4, 2.3}, 1, Rect{0, 1, 10, 2}},
        {"negative halves go up", {-2.5, -1.5, 20, 20}, 1, Rect{0, 0, 18, 19}},
        {"partly left of the screen", {-100, 50, 300, 100}, 1, Rect{0, 50, 200, 100}},
        {"wholly left of the screen", {-300, 50, 300, 100}, 1, std::nullopt},
        {"partly above the screen", {10, -40, 100, 100}, 1, Rect{10, 0, 100, 60}},
        {"wholly above the screen", {10, -100, 100, 100}, 1, std::nullopt},
        {"past the right and bottom", {700, 1300, 200, 200}, 1, Rect{700, 1300, 68, 66}},
        {"beyond the right", {800, 10, 50, 50}, 1, std::nullopt},
        {"empty", {0, 0, 0, 0}, 1, std::nullopt},
    };
    // A rectangle with nothing left on the surface gives no value rather than an empty one.
    // "Wholly above" ends exactly at y 0 and already counts as outside.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = WebViewPage::devicePixels(c.in, c.scale, 768, 1366);
        ASSERT_EQ(got.has_value(), c.out.has_value());
        if (got) {
            EXPECT_EQ(got->x, c.out->x);
            EXPECT_EQ(got->y, c.out->y);
            EXPECT_EQ(got->width, c.out->width);
            EXPECT_EQ(got->height, c.out->height);
        }
    }
}

// At 1080 by 1920 the height is the tighter fit: 1920/1366 is about 1.4056, against 1080/768 =
// 1.40625. The page area's top at 175 then lands at 245.97, which rounds to 246.
TEST_F(WebPages, TheViewFollowsThePageAreaAndTheWindowsScale) {
    startApp(true, 1080, 1920);
    tapLink(u"Videoamoozeshi_filter");
    ASSERT_TRUE(web() && view());
    // The view is placed as frames run, so one must pass before its viewport can be compared.
    host->step();
    const double scale = WebViewPage::stageScale(host->stage());
    EXPECT_NEAR(scale, 1920.0 / 1366, 1e-9);
    auto expected = WebViewPage::devicePixels(contents::Contents::config->pageRect(), scale, 1080, 1920);
    ASSERT_TRUE(expected);
    EXPECT_EQ(view()->viewport(), *expected);
    EXPECT_EQ(expected->y, std::floor(175 * scale + 0.5));
    EXPECT_TRUE(view()->shown());

    // A resized window moves and sizes the view by the new scale.
    host->setSurfaceSize(600, 1000);
    // After the resize the height still decides: 1000/1366 is about 0.732, against 600/768 =
    // 0.781. The old viewport would reach past the new window, which the last two checks rule out.
    host->step(3);
    const double smaller = WebViewPage::stageScale(host->stage());
    EXPECT_NEAR(smaller, 1000.0 / 1366, 1e-9);
    auto after = WebViewPage::devicePixels(contents::Contents::config->pageRect(), smaller, 600, 1000);
    ASSERT_TRUE(after);
    EXPECT_EQ(view()->viewport(), *after);
    EXPECT_LE(after->x + after->width, 600);
    EXPECT_LE(after->y + after->height, 1000);
}

// A view stands only over its page as drawn at rest: hidden while the page fades in, shown
// once it is whole, and hidden from the first frame the page starts to leave. Web pages and
// "GoWeb" alike, left by the back key and by the title band's home button.
TEST_F(WebPages, AViewShowsOnlyWhileItsPageIsDrawnWhole) {
    using iVOTRA::ui::pages::InlineURL;
    startApp();
    struct Case {
        const char16_t* link;
        bool byHomeButton;
    } cases[] = {{u"Videoamoozeshi_filter", false}, {u"View", false}, {u"Darbarema", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.link));
        ScriptedWebView::forgetMade();
        ASSERT_TRUE(host->tap(c.link));
        auto host_ = [&]() -> const platform::DisplayObject* {
            if (auto* w = web()) return Obj::get(u"area_mc", w).get();
            return page<InlineURL>();
        };
        // Until the page area is open, the view (once made) never shows.
        int hiddenFrames = 0;
        ASSERT_TRUE(stepUntil(
            [&] {
                auto v = view();
                if (v && !pageOpen()) {
                    EXPECT_FALSE(v->shown()) << "shown over a page still fading in";
                    ++hiddenFrames;
                }
                return pageOpen();
            },
            120));
        EXPECT_GT(hiddenFrames, 2);
        host->step();
        ASSERT_TRUE(view() && view()->shown());
        ASSERT_TRUE(host_() && WebViewPage::drawnWhole(*host_()));

        if (c.byHomeButton) {
            auto bar = Obj::get(u"title_css", app.get());
            ASSERT_TRUE(bar);
            auto home = Obj::get(u"home", bar.get());
            ASSERT_TRUE(home);
            tapObject(*home);
        } else {
            pressBack();
        }
        auto v = view();
        ASSERT_TRUE(v);
        EXPECT_FALSE(v->shown()) << "still shown on the first frame of leaving";
        ASSERT_TRUE(stepUntil(
            [&] {
                EXPECT_FALSE(v->shown());
                return atHome();
            },
            120));
    }
}

// Tall, wide and small windows: every control stays outside the web views, and a view hides
// from the first frame the side menu starts to lie over any part of it.
TEST_F(WebPages, TheViewsLeaveTheControlsFreeInATallWindow) {
    // Here the width is the tight side, with 500/768 near 0.65 while 1380/1366 is just over 1.
    controlsStayFreeAt(500, 1380);
}
TEST_F(WebPages, TheViewsLeaveTheControlsFreeInAWideWindow) {
    // Here the height is the tight side, with 500/1366 near 0.37, so the scaled stage is far
    // narrower than the window.
    controlsStayFreeAt(1200, 500);
}
TEST_F(WebPages, TheViewsLeaveTheControlsFreeInASmallWindow) {
    controlsStayFreeAt(320, 480);
}

// ---------------------------------------------------------------- history, cover, errors

TEST_F(WebPages, BackGoesThroughTheViewsHistoryBeforeTheShells) {
    startApp();
    tapLink(u"Videoamoozeshi_filter");
    ASSERT_TRUE(web());
    // Kept in a local so the view can still be asked whether it was disposed after its page has
    // gone.
    auto v = view();
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->options().autoplayMedia);
    EXPECT_TRUE(v->options().systemEngine);
    EXPECT_TRUE(v->options().allowsInlineMediaPlayback);
    EXPECT_TRUE(v->options().scalesContentToView);
    EXPECT_FALSE(v->options().bouncesAtScrollEnds);
    EXPECT_EQ(v->options().background, std::optional<uint32_t>(0xFFFFFF));
    // The page asks for its own content address as it opens, and the load is still waiting because
    // nothing has answered it.
    EXPECT_EQ(v->pendingLoad(), web()->pageData()->content);
    EXPECT_TRUE(platform::startsWith(web()->pageData()->content, u"https://velandra.example/vevezevov/"));
    host->step(2);
    EXPECT_TRUE(busyShown()) << "the location is changing";
    arrive();
    EXPECT_FALSE(busyShown());
    EXPECT_FALSE(backShown());
    // The shell records the page once. The links followed below add to the view's own history and
    // must leave this list as it is.
    EXPECT_EQ(historyIds(), (std::vector<String>{u"home", u"Videoamoozeshi_filter"}));

    // Two links take the view's history from index 0 to 2. Each load is answered before the next
    // link, so each location is a finished entry to go back to.
    v->followLink(u"https://velandra.example/inside/1.html");
    host->step(2);
    EXPECT_TRUE(busyShown());
    arrive();
    v->followLink(u"https://velandra.example/inside/2.html");
    host->step(2);
    arrive();
    EXPECT_TRUE(backShown());

    // The back key, then the Home key, step back inside the view; the shell sees neither.
    pressBack();
    // Stepping back starts a load of its own, so it needs an answer just like a followed link. The
    // back key goes from index 2 to 1, and the Home key from 1 to 0.
    host->step(2);
    arrive();
    EXPECT_EQ(v->location(), u"https://velandra.example/inside/1.html");
    host->key(platform::Keyboard::HOME);
    host->step(2);
    arrive();
    EXPECT_EQ(v->historyIndex(), 0);
    EXPECT_EQ(historyIds(), (std::vector<String>{u"home", u"Videoamoozeshi_filter"}));
    EXPECT_TRUE(web());
    EXPECT_FALSE(backShown());

    // Nothing left to go back to in the view: the key passes to the shell.
    pressBack();
    settle();
    EXPECT_TRUE(atHome());
    EXPECT_TRUE(v->disposed()) << "the view goes with its page";
}

// The display version changes when something on screen is redrawn, so an equal value across frames
// means that nothing moved. The first half proves the counter does react to the busy clip; without
// that, the second half could pass for the wrong reason.
TEST_F(WebPages, ALoadedPageStaysStillWhileItsBusyClipIsHidden) {
    startApp();
    tapLink(u"Videoamoozeshi_filter");
    ASSERT_TRUE(web() && view());
    host->step(2);
    ASSERT_TRUE(busyShown());
    uint64_t before = platform::displayVersion();
    host->step(10);
    EXPECT_NE(platform::displayVersion(), before) << "the busy clip moves while the page loads";
    arrive();
    EXPECT_FALSE(busyShown());
    before = platform::displayVersion();
    host->step(30);
    EXPECT_EQ(platform::displayVersion(), before) << "nothing on a loaded page moves";
}

// A link straight to a video ends as the engine hands it to its player (a completion), or the
// load ends with no notice at all (stopped, cancelled by the page): either way the busy clip
// stops and the page is still again.
TEST_F(WebPages, TheBusyClipStopsHoweverTheLoadEnds) {
    startApp();
    tapLink(u"Videoamoozeshi_filter");
    ASSERT_TRUE(web() && view());
    host->step(2);
    arrive();
    auto v = view();
    // The first round completes the load, the second stops it without a completion. Both follow
    // the same link, so the way the load ends is the sole difference.
    for (bool notice : {true, false}) {
        SCOPED_TRACE(notice ? "completed" : "ended without a notice");
        v->followLink(u"https://velandra.example/media/clip.mp4");
        host->step(2);
        ASSERT_TRUE(busyShown());
        if (notice)
            ASSERT_TRUE(v->completeLoad());
        else
            v->stop();
        host->step(2);
        EXPECT_FALSE(busyShown());
        // Read after the clip is hidden. A clip that was merely made invisible while its
        // animations ran on would still change the version during the next 30 frames.
        const uint64_t before = platform::displayVersion();
        host->step(30);
        EXPECT_EQ(platform::displayVersion(), before) << "the busy clip's animations stopped";
        EXPECT_TRUE(web()) << "no failure";
    }
}

// The button and the page's back() share one rule: use the view's history while there is some,
// then leave the page. The button shows at index 1 and hides again at index 0, so the second step
// is made by calling back() directly.
TEST_F(WebPages, TheBackButtonStepsBackInTheViewThenInTheShell) {
    startApp();
    tapLink(u"Darbarema");
    auto v = view();
    arrive();
    v->followLink(u"https://velandra.example/inside/1.html");
    host->step(2);
    arrive();
    ASSERT_TRUE(backShown());
    tapObject(*part(u"back_mc"));
    host->step(2);
    arrive();
    EXPECT_EQ(v->historyIndex(), 0);
    EXPECT_FALSE(backShown());
    web()->back();
    settle();
    EXPECT_TRUE(atHome());
}

TEST_F(WebPages, ACoveringPopUpHidesTheViewUntilItCloses) {
    startApp();
    tapLink(u"Musics");
    arrive();
    // Remembered to show that hiding leaves the placement alone, so the view comes back exactly
    // where it was.
    const Rect placed = view()->viewport();
    ASSERT_TRUE(view()->shown());
    Hints::show(u"پیام", true, 0);
    host->step(10);
    EXPECT_FALSE(view()->visible());
    EXPECT_FALSE(view()->shown());
    Hints::hide();
    host->step(10);
    EXPECT_TRUE(view()->shown());
    EXPECT_EQ(view()->viewport(), placed);
}

// What covers the view is kept between frames; whatever changes the answer shows on the next one,
// whether it moves a layer or only whether the layer takes the pointer.
TEST_F(WebPages, TheViewAnswersACoveringLayerOnTheNextFrame) {
    startApp();
    tapLink(u"Musics");
    arrive();
    ASSERT_TRUE(view()->shown());
    // The layer is drawn on the stage, so the page area is needed in stage units here, not in the
    // device pixels of the viewport.
    const Rect area = WebViewPage::onStage(host->stage(), contents::Contents::config->pageRect());
    auto layer = platform::Container::create();
    layer->graphics().beginFill(0x202020);
    layer->graphics().drawRect(area.x, area.y, area.width, area.height);
    layer->graphics().endFill();
    // The drawing already begins at area.x, so the offset is added to that. Twice the width puts
    // it clear of the area, and width - 4 leaves an overlap of 4 units at the right side.
    layer->setX(area.width * 2);  // off the page area
    host->stage().addChild(layer);
    host->step();
    EXPECT_TRUE(view()->visible()) << "a layer beside the area covers nothing";
    layer->setX(area.width - 4);  // over a sliver at the side, far from the centre
    host->step();
    EXPECT_FALSE(view()->visible()) << "hidden on the frame the layer moves over it";
    layer->mouseEnabled = false;
    host->step();
    EXPECT_TRUE(view()->visible()) << "a layer that lets the pointer through covers nothing";
    layer->mouseEnabled = true;
    host->step();
    EXPECT_FALSE(view()->visible()) << "hidden again once it takes the pointer";
    host->stage().removeChild(layer);
    host->step();
    EXPECT_TRUE(view()->visible()) << "shown on the frame the layer goes";

    // A plain drawing on the stage takes the pointer as far as the stage passes it to children.
    auto shape = platform::Shape::create();
    shape->graphics().beginFill(0x202020);
    // The sliver is drawn in place this time, again overlapping the area's last 4 units, so the
    // shape needs no offset.
    shape->graphics().drawRect(area.x + area.width - 4, area.y, area.width, area.height);
    shape->graphics().endFill();
    host->stage().addChild(shape);
    host->step();
    EXPECT_FALSE(view()->visible());
    host->stage().mouseChildren = false;
    host->step();
    EXPECT_TRUE(view()->visible()) << "nothing on a stage that passes no pointer covers it";
    // Set back so that the view hides again, which shows that the shape was still covering it and
    // that the stage's flag alone had made the difference.
    host->stage().mouseChildren = true;
    host->step();
    EXPECT_FALSE(view()->visible());
    host->stage().removeChild(shape);
}

TEST_F(WebPages, ALoadErrorLeadsToNoNetWhoseCloseBringsHome) {
    startApp();
    tapLink(u"AmoozeshBaziha");
    // The first load must succeed, so that the failure below belongs to a later location.
    arrive();
    auto v = view();
    // A failure of a later location counts as much as of the first.
    v->followLink(u"https://velandra.example/inside/broken.html");
    host->step(2);
    ASSERT_TRUE(v->failLoad(-2, u"unreachable"));
    ASSERT_TRUE(stepUntil([&] { return page<classFolder::NoNet>() && pageOpen(); }, 200));
    settle();
    // NoNet replaces the whole history, including home and the failed page, so back cannot lead to
    // a page whose view is gone. Closing it starts the history afresh with home.
    EXPECT_EQ(historyIds(), std::vector<String>{u"NoNet"});
    EXPECT_TRUE(v->disposed());
    tapObject(*part(u"close_mc"));
    settle();
    EXPECT_TRUE(atHome());
    EXPECT_EQ(historyIds(), std::vector<String>{u"home"});
}

TEST_F(WebPages, WithoutAWebViewThePageStaysEmptyOrGoesHome) {
    // Unsupported: no view and no message.
    platform::WebView::setSupported(false);
    // Support is switched off before the app starts, so the page opens without making a view. It
    // remains the current page and shows no pop-up.
    startApp();
    tapLink(u"Videoamoozeshi_filter");
    ASSERT_TRUE(web());
    EXPECT_FALSE(web()->view());
    EXPECT_FALSE(popUpText());
    go(u"home", 0);

    // Supported, but it cannot start: the hint without a button for 5 s, and home.
    platform::WebView::setSupported(true);
    // A factory that gives null stands for an engine that is supported but cannot start. Unlike
    // the unsupported case, the page leaves for home by itself and says why.
    platform::WebView::setFactory([](const platform::WebViewOptions&) { return nullptr; });
    tapLink(u"Videoamoozeshi_filter");
    ASSERT_TRUE(stepUntil([&] { return atHome(); }, 200));
    ASSERT_TRUE(popUpText());
    EXPECT_EQ(*popUpText(), String(WebViewPage::startFailureText));
    EXPECT_TRUE(PopMenu1::ME()->body()->buttons().empty());
    // The hint has no button, so time has to close it. The wait runs 0.2 s past the 5 s so that
    // the check does not fall on the very frame it ends.
    seconds(5.2);
    EXPECT_FALSE(popUpText());
    // The factory is static and TearDown leaves it alone, so the default is put back here.
    platform::WebView::setFactory({});
}

TEST_F(WebPages, APageWithoutAnAddressLoadsNothing) {
    startApp();
    auto row = contents::Contents::getPage(u"Videoamoozeshi_filter");
    // The row takes a known page's settings under a new id and with an empty address, so the
    // missing address is what the test is about.
    row->id = u"EmptyWeb";
    row->content.clear();
    contents::Contents::addSinglePageData(row);
    go(u"EmptyWeb");
    ASSERT_TRUE(web() && view());
    host->step(3);
    // The view is made all the same, but even after three frames it has received no call at all,
    // not even a load of an empty address.
    EXPECT_FALSE(view()->pendingLoad());
    EXPECT_TRUE(view()->calls().empty());
}

// ---------------------------------------------------------------- fixed addresses

TEST_F(WebPages, OpenersEndOnGoWebWithTheirAddress) {
    using iVOTRA::ui::pages::InlineURL;
    // Each row names an opener and the path it must end on. "View" and "SafheMan" share the login
    // path, reached from a home button and from a side-menu request.
    struct Case {
        const char16_t* id;
        bool fromHome;  // a home button; else a side-menu request at level -1
        const char16_t* path;
    } cases[] = {
        {u"View", true, iVOTRA::ui::pages::loginPath},
        {u"SafheMan", false, iVOTRA::ui::pages::loginPath},
        {u"TamasBama", false, iVOTRA::ui::pages::contactPath},
    };
    startApp();
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.id));
        // The app keeps running through the rows, so the last row's view is forgotten first;
        // otherwise view() could still return it.
        ScriptedWebView::forgetMade();
        if (c.fromHome)
            tapLink(c.id);
        else
            go(c.id, -1);
        // The opener gives way to "GoWeb", so the wait is for the final page type and an open
        // page, not just for the first page change.
        ASSERT_TRUE(stepUntil([&] { return page<InlineURL>() && pageOpen(); }, 100));
        settle();
        const String address = String(u"https://velandra.example") + c.path;
        EXPECT_EQ(Velandra::Adres, address);
        ASSERT_TRUE(InlineURL::webView);
        EXPECT_EQ(view().get(), InlineURL::webView.get());
        EXPECT_EQ(view()->pendingLoad(), address);
        // The opener's own id is absent from the history. If it stayed there, going back would
        // open it again and lead straight to "GoWeb" once more instead of home.
        EXPECT_EQ(historyIds(), (std::vector<String>{u"home", u"GoWeb"}));
        // The load has not been answered yet, so the waiting title is still up.
        EXPECT_EQ(titleManager()->shownTitle(), String(InlineURL::waitTitle));
        EXPECT_TRUE(view()->attached());
        pressBack();
        settle();
        EXPECT_TRUE(atHome());
        EXPECT_FALSE(InlineURL::webView) << "the view goes with the page";
    }
}

// The title goes through three states: waiting, then the contact title after the first completed
// load, then cleared once a second location has loaded. The ten frames after each load give the
// title time to change.
TEST_F(WebPages, TheContactPageIsTitledAfterItsFirstLoadOnly) {
    using iVOTRA::ui::pages::InlineURL;
    startApp();
    go(u"TamasBama", -1);
    ASSERT_TRUE(stepUntil([&] { return page<InlineURL>() && pageOpen(); }, 100));
    settle();
    arrive();
    host->step(10);
    EXPECT_EQ(titleManager()->shownTitle(), String(InlineURL::contactTitle));
    view()->followLink(u"https://velandra.example/another/");
    host->step(2);
    arrive();
    host->step(10);
    EXPECT_EQ(titleManager()->shownTitle(), String());
}

// "GoWeb" takes its view off the screen under a pop-up, so attached() is checked here where the
// table's web pages are checked by visible(). Its errors differ too: it goes home with a pop-up
// that has a button, instead of opening NoNet.
TEST_F(WebPages, GoWebIsDetachedUnderAPopUpAndGoesHomeOnAnError) {
    using iVOTRA::ui::pages::InlineURL;
    startApp();
    tapLink(u"View");
    ASSERT_TRUE(stepUntil([&] { return page<InlineURL>() && pageOpen(); }, 100));
    settle();
    auto v = view();
    ASSERT_TRUE(v && v.get() == InlineURL::webView.get() && v->attached());
    Hints::show(u"پیام", true, 0);
    host->step(10);
    EXPECT_FALSE(v->attached());
    Hints::hide();
    host->step(10);
    EXPECT_TRUE(v->attached());

    ASSERT_TRUE(v->failLoad(-2, u"unreachable"));
    ASSERT_TRUE(stepUntil([&] { return atHome(); }, 200));
    ASSERT_TRUE(popUpText());
    EXPECT_EQ(*popUpText(), String(InlineURL::errorText));
    EXPECT_FALSE(PopMenu1::ME()->body()->buttons().empty()) << "with a back button";
    EXPECT_TRUE(v->disposed());
}

// The first address is still loading when the second one is requested. The wait looks the view up
// again on each frame, so it holds whether the page keeps its view or makes another.
TEST_F(WebPages, ANewAddressWhileGoWebIsShownReloadsIt) {
    using iVOTRA::ui::pages::InlineURL;
    startApp();
    tapLink(u"View");
    ASSERT_TRUE(stepUntil([&] { return page<InlineURL>() && pageOpen(); }, 100));
    settle();
    Velandra::navigateToURL(u"https://velandra.example/other/");
    ASSERT_TRUE(stepUntil(
        [&] { return view() && view()->pendingLoad() == String(u"https://velandra.example/other/"); }, 200));
    settle();
    EXPECT_TRUE(page<InlineURL>());
    EXPECT_TRUE(InlineURL::webView->attached());
}

// ---------------------------------------------------------------- the page table

TEST_F(WebPages, EveryRowOfThePageTableOpensAWorkingPage) {
    using iVOTRA::ui::pages::InlineURL;
    startApp();
    int rows = 0;
    // The ids are listed by hand, so a row added to the page table is tested once it is added here
    // and the count at the end is raised.
    for (const char16_t* id :
         {u"MatalebAmoozande_filter", u"Video_Angizeshi_filter", u"Videoamoozeshi_filter", u"Darbarema",
          u"moarefi", u"ScrollerArzyabi", u"Shomarande", u"GoWeb", u"TamasBama", u"View", u"SafheMan",
          u"Musics", u"AmoozeshBaziha", u"NoNet"}) {
        auto row = contents::Contents::getPage(id);
        // Comparing the id catches a lookup that returns some other row for an unknown name.
        ASSERT_EQ(row->id, String(id));
        ++rows;
        SCOPED_TRACE(platform::toUtf8(row->id));
        ScriptedWebView::forgetMade();
        go(row->id, -1);
        ASSERT_TRUE(stepUntil([&] { return pageOpen() && pageContainer()->currentPage(); }, 100));
        settle();
        auto* shown = pageContainer()->currentPage().get();
        // The row's type decides which page must appear. The four types in the second branch,
        // openers included, must end on "GoWeb" itself, whatever id was requested.
        const String type = row->type;
        if (type == u"WebViewPage1") {
            ASSERT_TRUE(web());
            ASSERT_TRUE(view());
            EXPECT_EQ(view()->pendingLoad(), row->content);
        } else if (type == u"iVOTRA.ui.pages.InlineURL" || type == u"iVOTRA.ui.pages.Tabdilarz" ||
                   type == u"iVOTRA.ui.pages.Enter" || type == u"iVOTRA.ui.pages.instama") {
            EXPECT_TRUE(page<InlineURL>());
            EXPECT_TRUE(appManager::mains::History::isCurrentPageNamed(u"GoWeb"));
        } else if (type == u"moarefi" || type == u"ScrollerArzyabi") {
            // These pages are drawn from artwork, so the class must exist there and the page must
            // have more than three children, which an empty container would not.
            EXPECT_TRUE(platform::Artwork::current()->createByClass(type));
            EXPECT_GT(static_cast<platform::Container*>(shown)->numChildren(), 3);
        } else if (type == u"classFolder.counter") {
            EXPECT_TRUE(page<classFolder::counter>());
        } else if (type == u"classFolder.NoNet") {
            EXPECT_TRUE(page<classFolder::NoNet>());
        } else {
            // A new type in the table fails here until someone states what its page should be.
            ADD_FAILURE() << "a type the screens do not know: " << platform::toUtf8(type);
        }
        // Going home after each row gives the next one the same starting point and closes the view
        // just opened.
        go(u"home", 0);
    }
    EXPECT_EQ(rows, 14);
}

TEST_F(WebPages, TheEvaluationTableScrollsInItsScroller) {
    startApp();
    tapLink(u"ScrollerArzyabi");
    auto table = Obj::get<classFolder::Scroller>(u"table_mc", pageContainer()->currentPage().get());
    ASSERT_TRUE(table && table->scrollAll);
    EXPECT_TRUE(table->scrollAll->canMoveY());
    EXPECT_FALSE(table->scrollAll->canMoveX());
    EXPECT_LE(table->scrollAll->maskRect().height, stageManager::StageManager::stageRect().height - 233);
    EXPECT_GT(table->height(), table->scrollAll->maskRect().height);
    const double y0 = table->y();
    host->pointerDown(384, 1000);
    host->step();
    for (int y = 980; y >= 500; y -= 40) {
        host->pointerMove(384, y);
        host->step();
    }
    host->pointerUp(384, 500);
    host->step(30);
    EXPECT_LT(table->y(), y0 - 200) << "a drag up scrolls the table";
}

// The table's rows stay inside the page card it stands in, at every window shape: its
// viewport ends at the card's bottom edge, not in the gap between the card and the footer.
TEST_F(WebPages, TheEvaluationTableEndsInsideItsCard) {
    for (auto [w, h] : {std::pair{768, 1366}, {955, 1700}, {1200, 500}, {1920, 1080}, {500, 1380}, {320, 480}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        resetRun();
        resetScreens();
        startApp(true, w, h);
        tapLink(u"ScrollerArzyabi");
        auto* table = pageContainer()->currentPage().get();
        ASSERT_TRUE(table);
        auto mask = Obj::get(u"scrollerMask", table);
        ASSERT_TRUE(mask);
        const platform::DisplayObject* card = nullptr;
        for (const auto& child : app->mainAnim->children())
            if (child->name() == u"backanim_css") card = child.get();
        ASSERT_TRUE(card);
        const Rect rows = mask->getBounds(&host->stage());
        // The card's white face: 750 x 1124 units of its own, below its shadow.
        const platform::Point top = card->localToGlobal({0, 0}), bottom = card->localToGlobal({750, 1124});
        EXPECT_GE(rows.y, top.y - 0.5);
        EXPECT_LE(rows.y + rows.height, bottom.y + 0.5) << "the rows reach past the card's bottom";
        EXPECT_GT(rows.y + rows.height, bottom.y - 20) << "the rows stop well short of the card's bottom";
        app.reset();
        host.reset();
    }
}

}  // namespace
