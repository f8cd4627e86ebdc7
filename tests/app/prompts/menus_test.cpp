// The menu area: pages with the same menu type keep one menu object; a change of menu type
// closes the area, swaps the menu and opens it again; home and failing menus leave it closed.
#include "app/appManager/animatedPages/MenuContainer.h"
#include "app/appManager/animatedPages/MenuManager.h"
#include "app/appManager/event/AppEventContent.h"
#include "app/appManager/event/MenuEvent.h"
#include "app/appManager/mains/App.h"
#include "app/contents/interFace/DisplayPageInterface.h"
#include "platform/core/Error.h"
#include "platform/system/ClassRegistry.h"
#include "tests/app/prompts/PromptsTestEnv.h"

using appManager::animatedPages::MenuContainer;
using appManager::animatedPages::MenuManager;
using appManager::event::AppEventContent;
using appManager::event::MenuEvent;
using contents::Contents;
using contents::PageData;
using platform::String;

namespace {

// A menu that wants its page record.
class RecordingMenu : public platform::Clip, public contents::interFace::DisplayPageInterface {
  public:
    // Keeps one entry per call, so the list shows how often a record was delivered as well as
    // which. A null record is noted as "?".
    void setUp(std::shared_ptr<PageData> pageData) override {
        pages.push_back(pageData ? pageData->id : u"?");
    }
    std::vector<String> pages;
};
// Lacks DisplayPageInterface, so there is no way to hand it a page record.
class StaticMenu : public platform::Clip {};
class BrokenMenu : public platform::Clip {
  public:
    // Fails while the object is being constructed, after its class has been found in the registry.
    BrokenMenu() { throw platform::TextError(u"the menu's artwork is missing"); }
};

}  // namespace

// Builds a menu area by hand, a manager with a container inside it, and feeds it page rows that
// differ in menu type. go() plays the part of a navigation event, frames let the area move, and
// the stage listeners collect the notices that reach it.
class MenuTest : public PromptsTest {
  protected:
    void SetUp() override {
        PromptsTest::SetUp();
        auto& r = platform::ClassRegistry::instance();
        r.add<RecordingMenu>(u"tests.menus.RecordingMenu");
        r.add<StaticMenu>(u"tests.menus.StaticMenu");
        r.add<BrokenMenu>(u"tests.menus.BrokenMenu");
        // No data file is written, so the rows the tests visit are those added below.
        Contents::setUp();
        page(u"home", u"home", u"tests.menus.StaticMenu");
        page(u"a", u"tests.Page", u"tests.menus.RecordingMenu");
        page(u"b", u"tests.Page", u"tests.menus.RecordingMenu");
        page(u"plain", u"tests.Page", u"");
        page(u"static", u"tests.Page", u"tests.menus.StaticMenu");
        page(u"broken", u"tests.Page", u"tests.menus.BrokenMenu");
        // This class is never registered, so the lookup itself fails, unlike the broken menu.
        page(u"unknown", u"tests.Page", u"tests.menus.NoSuchMenu");

        auto timeline = std::make_shared<platform::Timeline>();
        // Frame 1 is closed and frame 6 open, so a full movement takes five steps.
        timeline->totalFrames = 6;
        manager = std::make_shared<MenuManager>();
        manager->setTimeline(timeline);
        container = std::make_shared<MenuContainer>();
        container->setTimeline(std::make_shared<platform::Timeline>());
        // The container is in place before either onConstructed call, and the first test checks
        // that the manager has picked it up.
        manager->addChild(container);
        container->onConstructed();
        manager->onConstructed();
        host->stage().addChild(manager);
        host->stage().addEventListener(MenuEvent::MENU_DELETED, [this](platform::Event&) { ++deleted; });
        host->stage().addEventListener(MenuEvent::MENU_READY, [this](platform::Event& e) {
            ready.push_back(e.as<MenuEvent>()->menuTarget);
        });
    }
    void TearDown() override {
        // A static flag that resetRun() leaves alone; left set, it would change the timing of
        // later tests.
        appManager::mains::App::skipAnimations = false;
        for (auto* name :
             {u"tests.menus.RecordingMenu", u"tests.menus.StaticMenu", u"tests.menus.BrokenMenu"})
            platform::ClassRegistry::instance().remove(name);
        PromptsTest::TearDown();
    }
    static void page(const char16_t* id, const char16_t* type, const char16_t* menuType) {
        auto p = std::make_shared<PageData>();
        p->id = id;
        p->type = type;
        p->menuType = menuType;
        Contents::addSinglePageData(p);
    }
    void go(const char16_t* id) {
        auto link = std::make_shared<contents::LinkData>();
        // The link carries only the id, so the page's type and menu type have to come from its row
        // in Contents.
        link->id = id;
        manager->setUp(std::make_shared<AppEventContent>(link));
    }
    // Frames until the area stands still.
    void settle() { frames(15); }
    // While the area is moving, neither open() nor closed() holds.
    bool open() const { return manager->currentFrame() == manager->totalFrames(); }
    bool closed() const { return manager->currentFrame() == 1; }

    std::shared_ptr<MenuManager> manager;
    std::shared_ptr<MenuContainer> container;
    int deleted = 0;
    std::vector<std::shared_ptr<platform::DisplayObject>> ready;
};

TEST_F(MenuTest, PagesWithTheSameMenuTypeKeepTheirMenuObject) {
    ASSERT_EQ(manager->menuContainer, container);
    go(u"a");
    settle();
    ASSERT_TRUE(open());
    auto menu = std::dynamic_pointer_cast<RecordingMenu>(container->currentMenu());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->pages, (std::vector<String>{u"a"})) << "the menu got the page's record";
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0], menu);
    // Clears the notices from the first opening, so that only the second page counts.
    deleted = 0;

    go(u"b");
    settle();
    // 15 frames would be enough to close and reopen in five steps each, so a swap would have been
    // finished and noticed by now.
    EXPECT_EQ(container->currentMenu(), menu) << "the same object";
    EXPECT_EQ(menu->pages, (std::vector<String>{u"a"})) << "unchanged";
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(open());
}

TEST_F(MenuTest, APageWithoutAMenuClosesTheArea) {
    go(u"a");
    settle();
    deleted = 0;
    go(u"plain");
    // Starts at 1 so that go() itself counts as a closing step; each further frame adds one. The
    // limit of 20 ends the loop if the area never closes.
    int steps = 1;
    while (!closed() && steps < 20) {
        frames(1);
        ++steps;
    }
    settle();
    EXPECT_TRUE(closed());
    EXPECT_FALSE(container->currentMenu());
    EXPECT_FALSE(container->thisPageHasMenu);
    EXPECT_EQ(deleted, steps + 1) << "one notice per closing step and one when the menu is removed";

    // A static menu class: shown without its page record.
    platform::TraceCapture log;
    go(u"static");
    settle();
    EXPECT_TRUE(open());
    EXPECT_TRUE(std::dynamic_pointer_cast<StaticMenu>(container->currentMenu()));
    EXPECT_TRUE(log.contains("Static menu calls"));
}

TEST_F(MenuTest, GoingHomeEmptiesTheAreaAndItStaysClosed) {
    go(u"a");
    settle();
    ASSERT_TRUE(open());
    go(u"home");  // the home row names a menu type: still none is made at home
    settle();
    EXPECT_FALSE(container->currentMenu());
    EXPECT_FALSE(container->thisPageHasMenu) << "the flag follows the emptied container";
    EXPECT_TRUE(closed()) << "no empty area opens over the home screen";
    // Further frames, to catch an area that would open again late.
    frames(10);
    EXPECT_TRUE(closed());

    go(u"a");  // and a menu page afterwards opens it again
    settle();
    EXPECT_TRUE(open());
    EXPECT_TRUE(container->currentMenu());
}

TEST_F(MenuTest, AMenuThatCannotBeMadeLeavesTheAreaClosed) {
    for (const char16_t* id : {u"broken", u"unknown"}) {
        SCOPED_TRACE(platform::toUtf8(id));
        // Each round begins with a working menu, so the failing page has an open area to close and
        // an old menu to remove.
        go(u"a");
        settle();
        // Started after the working menu has settled, so the lines found belong to the failing
        // page.
        platform::TraceCapture log;
        go(id);
        settle();
        EXPECT_TRUE(closed());
        EXPECT_FALSE(container->currentMenu());
        EXPECT_FALSE(container->thisPageHasMenu);
        EXPECT_TRUE(log.contains("Menu type : "));
        // Only the menu whose constructor throws is checked for this second line.
        if (String(id) == u"broken") {
            EXPECT_TRUE(log.contains("Page is not generated : "));
        }
    }
    // The area still works afterwards.
    go(u"a");
    settle();
    EXPECT_TRUE(open());
}

TEST_F(MenuTest, SkippedAnimationsSwapInOneStep) {
    appManager::mains::App::skipAnimations = true;
    go(u"a");
    EXPECT_TRUE(container->currentMenu()) << "swapped at once";
    frames(1);
    EXPECT_TRUE(open());
    go(u"plain");
    // Closing needs no frame at all here, while the opening above is checked after one.
    EXPECT_TRUE(closed());
    EXPECT_FALSE(container->currentMenu());
}
