// The page container: page objects from their type, the page contract, scrolling pages,
// menus handed over, and pages that fail.
#include "app/ScrollDX.h"
#include "app/appManager/event/AppEventContent.h"
#include "app/appManager/event/MenuEvent.h"
#include "app/contents/LinkData.h"
#include "platform/core/Trace.h"
#include "tests/app/shell/ShellTestEnv.h"
#include "tests/app/shell/TestPages.h"

namespace {

using appManager::event::AppEventContent;
using appManager::mains::App;
using platform::String;
using shelltest::pageLog;

// Each call makes its own link record, so two requests in flight never share one. The record gets
// only an id and a level here.
std::shared_ptr<AppEventContent> requestFor(const String& id, int32_t level = 1) {
    auto link = std::make_shared<contents::LinkData>();
    link->id = id;
    link->level = level;
    return std::make_shared<AppEventContent>(link);
}

// Every test starts with the app already at home, because startApp() waits for that by default.
// The page log outlives a single test, so it is cleared first; otherwise a count such as made == 1
// would include pages from earlier tests.
class Pages : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        shelltest::registerTestPages();
        pageLog().clear();
        startApp();
    }
    // Waits for an open page area, at most 300 frames, without checking which page is shown.
    // stepUntil() tests before its first frame, so a call made from an open page relies on the
    // dispatch itself ending pageOpen(), for instance by a pending swap. A failed ASSERT here
    // leaves only go(), and the calling test runs on.
    void go(const String& id) {
        app->dispatchEvent(*requestFor(id));
        ASSERT_TRUE(stepUntil([&] { return pageOpen(); }, 300));
    }
};

TEST_F(Pages, APageLivesFromItsSwapToTheNext) {
    shelltest::addPage(u"P", u"test.ProbePage", u"آزمایش");
    go(u"P");
    ASSERT_TRUE(pageContainer()->currentPage());
    EXPECT_EQ(pageLog().made, 1);
    // Stage, then its record, then the ready notice once the area is open. No menu is current.
    EXPECT_EQ(pageLog().events, (std::vector<std::string>{"stage", "setUp", "ready"}));
    ASSERT_TRUE(pageLog().lastData);
    EXPECT_EQ(pageLog().lastData->title, u"آزمایش");
    EXPECT_FALSE(pageContainer()->scroller()) << "a page that does not scroll gets no scroller";

    // Held weakly so that the test itself does not keep the page alive; expired() below then
    // speaks for the container.
    std::weak_ptr<platform::DisplayObject> first = pageContainer()->currentPage();
    // Thirty further frames give a repeated ready notice time to show up as a fourth log entry.
    host->step(30);
    EXPECT_EQ(pageLog().events.size(), 3u) << "the ready notice goes out once";

    // go() would time out here: it waits for an open page area, while home means the area is
    // closed at frame 1 and empty.
    app->dispatchEvent(*requestFor(u"home", 0));
    ASSERT_TRUE(stepUntil([&] { return atHome(); }));
    EXPECT_TRUE(first.expired()) << "the container keeps no reference to a removed page";
}

TEST_F(Pages, AStaticPageAndAPlainRequest) {
    shelltest::addPage(u"S", u"test.StaticPage");
    // The capture has to exist before go(), since the expected line is written while the page is
    // being built.
    platform::TraceCapture log;
    go(u"S");
    EXPECT_TRUE(pageContainer()->currentPage());
    EXPECT_TRUE(log.contains("Static page calls"));

    // A plain request carries no record: neither scroller nor set-up.
    pageContainer()->setUp(std::make_shared<appManager::event::AppEvent>(String(u"test.ProbePage")));
    EXPECT_TRUE(log.contains("static application page"));
    // The log was not cleared since SetUp(), so this is the whole test: the single entry belongs
    // to the probe page built by the direct setUp() call, and the static page added none.
    EXPECT_EQ(pageLog().events, (std::vector<std::string>{"stage"}));
}

TEST_F(Pages, ScrollingPageIsWrappedBeforeItsSetUp) {
    // The last argument marks the page as scrolling; the other tests leave it out and get no
    // scroller.
    shelltest::addPage(u"L", u"test.ProbePage", u"", true);
    go(u"L");
    ASSERT_TRUE(pageContainer()->scroller());
    EXPECT_EQ(pageLog().events.front(), "stage");

    // The next swap unloads the scroller with the page.
    std::weak_ptr<ScrollDX> scroller = pageContainer()->scroller();
    app->dispatchEvent(*requestFor(u"home", 0));
    ASSERT_TRUE(stepUntil([&] { return atHome(); }));
    EXPECT_TRUE(scroller.expired());
}

TEST_F(Pages, FaultyPagesAreLoggedAndTheNextNavigationWorks) {
    shelltest::addPage(u"Broken", u"test.ThrowingConstructorPage");
    shelltest::addPage(u"BadData", u"test.ThrowingSetUpPage");
    shelltest::addPage(u"Fine", u"test.ProbePage");
    platform::TraceCapture log;

    // pageOpen() does not ask for a page object, so go() succeeds although the constructor threw.
    // A swap left pending would make it time out instead.
    go(u"Broken");
    EXPECT_TRUE(log.contains("Page is not generated : this page cannot be built"));
    EXPECT_FALSE(pageContainer()->currentPage()) << "the area stays empty";
    EXPECT_FALSE(pageManager()->swapPending());

    // Here the page is already built when its set-up throws, so unlike the case above it stays in
    // the container and still gets its ready notice.
    go(u"BadData");
    EXPECT_TRUE(log.contains("Error happens :\nthis page cannot take its data"));
    EXPECT_TRUE(pageContainer()->currentPage()) << "the page stays";
    EXPECT_EQ(pageLog().events.back(), "ready");

    pageLog().clear();
    go(u"Fine");
    EXPECT_EQ(pageLog().made, 1);
    EXPECT_EQ(pageLog().events, (std::vector<std::string>{"stage", "setUp", "ready"}));
}

TEST_F(Pages, TwoRequestsWithinOneClosingBuildOnlyTheSecond) {
    shelltest::addPage(u"A", u"test.ProbePage", u"الف");
    shelltest::addPage(u"B", u"test.ProbePage", u"ب");
    shelltest::addPage(u"C", u"test.ProbePage", u"ج");
    go(u"A");
    pageLog().clear();
    app->dispatchEvent(*requestFor(u"B", -1));
    // Two frames let the closing for B begin without finishing, so C arrives while A's area is
    // still on its way shut.
    host->step(2);
    app->dispatchEvent(*requestFor(u"C", -1));
    // The id is compared as well, so that an area open for any other request cannot end the wait.
    ASSERT_TRUE(
        stepUntil([&] { return pageOpen() && pageManager()->currentRequest()->myID == String(u"C"); }));
    // A was built before the log was cleared, so a count of 1 with C's data proves that B was
    // never built.
    EXPECT_EQ(pageLog().made, 1);
    EXPECT_EQ(pageLog().lastData->id, u"C");
}

TEST_F(Pages, TheCurrentMenuIsHandedToEachNewPage) {
    shelltest::addPage(u"P", u"test.ProbePage");
    auto menu = platform::Clip::create();
    // Set before the navigation, so the page receives the menu during its own opening, between its
    // set-up and the ready notice.
    App::_currentMenu = menu;
    go(u"P");
    EXPECT_EQ(pageLog().events, (std::vector<std::string>{"stage", "setUp", "menu", "ready"}));

    // Without a current menu, a menu announced later reaches the page.
    App::_currentMenu.reset();
    pageLog().clear();
    shelltest::addPage(u"Q", u"test.ProbePage");
    go(u"Q");
    appManager::event::MenuEvent ready(appManager::event::MenuEvent::MENU_READY, menu, true);
    app->dispatchEvent(ready);
    EXPECT_EQ(App::currentMenu(), menu) << "the shell takes it first";
    EXPECT_EQ(pageLog().events.back(), "menu");
}

TEST_F(Pages, OwnAnimationFramesOfAPage) {
    shelltest::addPage(u"Anim", u"test.AnimatedPage");
    shelltest::addPage(u"Flat", u"test.ProbePage");
    go(u"Anim");
    EXPECT_TRUE(pageContainer()->hadSelfAnim()) << "its first label is where its opening stops";
    EXPECT_EQ(pageContainer()->framesCount(), 3);
    // The return value tells whether the movement is over: one call that still moves gives false,
    // the next gives true. The order of the four calls matters, as prev() carries on from the
    // frame where next() stopped.
    EXPECT_FALSE(pageContainer()->next()) << "one frame toward the label";
    EXPECT_TRUE(pageContainer()->next());
    EXPECT_FALSE(pageContainer()->prev()) << "frames after the label: it closes forward";
    EXPECT_TRUE(pageContainer()->prev());
    go(u"Flat");
    EXPECT_FALSE(pageContainer()->hadSelfAnim()) << "one frame, no labels";
}

}  // namespace
