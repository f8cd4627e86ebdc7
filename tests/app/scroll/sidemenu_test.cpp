// The side menu of the shipped app: its tab and close cross open and close it by tap, the back
// key closes it, and a re-fit of the screen gives it a new place at rest.
#include "tests/app/shell/ShellTestEnv.h"

#include "app/sliderMenu/SliderButtonSwitcher.h"
#include "app/sliderMenu/SliderManager.h"
#include "platform/core/Trace.h"

using sliderMenu::SliderManager;

namespace {

class SideMenuAppTest : public ShellTest {
  protected:
    platform::Clip& menu() { return *Obj::get<platform::Clip>(u"sliderMenu_mc", app.get()); }
    bool restsAt(double x) {
        return stepUntil([&] { return std::abs(menu().x() - x) < 0.5; }, 60);
    }
    // How many toggle buttons of the menu (its tab and its cross) are on the stage and visible.
    int visibleToggles() {
        int n = 0;
        std::function<void(platform::Container&)> walk = [&](platform::Container& c) {
            for (auto& child : c.children()) {
                if (auto* t = dynamic_cast<sliderMenu::SliderButtonSwitcher*>(child.get()); t && t->visible()) ++n;
                if (auto* box = dynamic_cast<platform::Container*>(child.get())) walk(*box);
            }
        };
        walk(*app);
        return n;
    }
};

}  // namespace

TEST_F(SideMenuAppTest, TheTabOpensTheMenuAndTheCrossClosesIt) {
    startApp();
    ASSERT_TRUE(restsAt(768));
    EXPECT_EQ(menu().currentFrame(), 1);
    EXPECT_EQ(visibleToggles(), 1) << "the closed menu shows its tab";

    platform::TraceCapture log;
    ASSERT_TRUE(host->tap(u"tab_mc"));
    host->step();
    EXPECT_TRUE(log.contains("Show the menu"));
    EXPECT_TRUE(SliderManager::isOpen());
    ASSERT_TRUE(restsAt(768 - 493));
    EXPECT_EQ(menu().currentFrame(), menu().totalFrames());

    // The cross stands on the open menu; a tap on it closes the menu with its slide.
    ASSERT_TRUE(host->tap(u"sideClose_mc"));
    host->step();
    EXPECT_TRUE(log.contains("Hide the menu"));
    EXPECT_FALSE(SliderManager::isOpen());
    EXPECT_GT(menu().x(), 768 - 493) << "it slides";
    ASSERT_TRUE(restsAt(768));
    EXPECT_EQ(menu().currentFrame(), 1);

    // The tab's right end lies in the edge zone: the press starts a drag that its release
    // closes again, and the click then opens the menu.
    host->tapAt(752, 1335);
    host->step();
    EXPECT_TRUE(SliderManager::isOpen());
    ASSERT_TRUE(restsAt(768 - 493));
    ASSERT_TRUE(host->tap(u"sideClose_mc"));
    ASSERT_TRUE(restsAt(768));

    // Locked, the toggles hide; unlocked they show again.
    SliderManager::lock();
    EXPECT_EQ(visibleToggles(), 0);
    SliderManager::unLock();
    EXPECT_EQ(visibleToggles(), 1);
}

TEST_F(SideMenuAppTest, TheBackKeyClosesAnOpenMenuBeforeGoingBack) {
    startApp();
    ASSERT_TRUE(host->tap(u"Darbarema"));
    ASSERT_TRUE(stepUntil([&] { return pageOpen(); }));
    ASSERT_TRUE(host->tap(u"tab_mc"));
    ASSERT_TRUE(restsAt(768 - 493));

    pressBack();
    EXPECT_FALSE(SliderManager::isOpen());
    ASSERT_TRUE(restsAt(768));
    EXPECT_TRUE(pageOpen()) << "the back key only closed the menu";
    EXPECT_EQ(historyIds().size(), 2u);

    pressBack();
    EXPECT_TRUE(stepUntil([&] { return atHome(); })) << "with the menu closed it goes back";
}

TEST_F(SideMenuAppTest, AReFitOfTheScreenGivesTheMenuANewPlaceAtRest) {
    startApp();
    ASSERT_TRUE(restsAt(768));
    const double y0 = menu().y();
    ASSERT_TRUE(host->tap(u"tab_mc"));
    ASSERT_TRUE(restsAt(768 - 493));

    // A taller window: the menu clings to the top of the visible area, open or closed.
    host->stage().fullScreenWidth = 768;
    host->stage().fullScreenHeight = 1766;
    host->setSurfaceSize(768, 1766);
    host->step(5);
    const double y1 = y0 - 200;
    EXPECT_NEAR(menu().y(), y1, 0.5);
    ASSERT_TRUE(restsAt(768 - 493)) << "still open";
    SliderManager::hide();
    ASSERT_TRUE(restsAt(768));
    host->step(10);
    EXPECT_NEAR(menu().y(), y1, 0.5) << "never eased back to the old place";
}

// The title bar's home button shares the name "home" and stays parked above the screen at
// home, so the menu's own links are tapped through the page list.
TEST_F(SideMenuAppTest, AMenuLinkClosesTheMenuAlsoWhenTheRequestIsRefused) {
    startApp();
    auto tapLink = [&](const char16_t* id) {
        auto list = Obj::get<platform::DisplayObject>(u"pageList_mc", &menu());
        ASSERT_TRUE(list);
        auto link = Obj::get<platform::DisplayObject>(id, list.get());
        ASSERT_TRUE(link);
        const platform::Rect b = link->getBounds(&host->stage());
        const platform::Point c =
            host->stage().stageToSurface().apply(platform::Point{b.x + b.width / 2, b.y + b.height / 2});
        host->tapAt(c.x, c.y);
        host->step();
    };
    // Home at home, a page, and the page already shown (refused as a duplicate).
    for (const char16_t* id : {u"home", u"moarefi", u"moarefi"}) {
        SCOPED_TRACE(platform::toUtf8(id));
        ASSERT_TRUE(host->tap(u"tab_mc"));
        ASSERT_TRUE(restsAt(768 - 493));
        tapLink(id);
        EXPECT_FALSE(SliderManager::isOpen());
        EXPECT_GT(menu().x(), 768 - 493) << "it slides";
        ASSERT_TRUE(restsAt(768));
        host->step(30);
    }
    EXPECT_FALSE(atHome());
}
