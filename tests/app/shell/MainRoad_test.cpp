// The main road end to end: start, intro, home, a page from a home button, and back.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "app/appManager/animatedPages/Intro.h"
#include "app/appManager/event/AppEventContent.h"
#include "app/appManager/event/TitleEvent.h"
#include "platform/core/Trace.h"
#include "tests/app/shell/ShellTestEnv.h"
#include "tests/app/shell/TestPages.h"

namespace {

using appManager::event::AppEvent;
using appManager::mains::App;
using appManager::mains::History;
using platform::String;

TEST_F(ShellTest, StartsThroughTheIntroToHome) {
    platform::TraceCapture log;
    std::vector<String> notices;
    const auto& art = artwork();
    host = std::make_unique<platform::HeadlessHost>(art->width, art->height);
    // Listen before the document reaches the stage, where it starts.
    auto document = std::dynamic_pointer_cast<Velandra>(art->createDocument());
    ASSERT_TRUE(document);
    for (const char16_t* type : {AppEvent::APP_STARTS, AppEvent::HOME_IS_READY})
        document->addEventListener(type, [&notices](platform::Event& e) { notices.push_back(e.type()); });
    host->stage().addChild(document);
    app = document;

    ASSERT_TRUE(app->introMC);
    EXPECT_TRUE(app->introMC->parent()) << "the intro covers the app while it plays";
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(app->introMC->currentFrame(), 1);

    // The intro plays to its last frame, then is taken away and the app starts.
    ASSERT_TRUE(stepUntil([&] { return !notices.empty(); }, 200));
    EXPECT_EQ(app->introMC->parent(), nullptr);
    EXPECT_EQ(app->introMC->currentFrame(), app->introMC->totalFrames());
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], AppEvent::APP_STARTS);
    EXPECT_EQ(notices[1], AppEvent::HOME_IS_READY);
    ASSERT_TRUE(appManager::mains::App::currentAppEvent);
    EXPECT_EQ(appManager::mains::App::currentAppEvent->myID, String(u"home"));
    EXPECT_FALSE(app->appIsReady()) << "the main animation has not reached its label yet";

    ASSERT_TRUE(stepUntil([&] { return atHome(); }, 100));
    EXPECT_TRUE(log.contains("Main anim is ready"));
    EXPECT_EQ(titleManager()->currentFrame(), 1) << "no title bar at home";
    EXPECT_EQ(app->introMC->parent(), nullptr);
    EXPECT_TRUE(host->find(u"Shomarande")) << "the home screen shows its buttons";
    EXPECT_FALSE(History::backAvailable());
}

TEST_F(ShellTest, HomeButtonOpensItsPageAndBackReturnsHome) {
    startApp();
    host->step(5);  // a swap at home is in flight every 20 ms; the tap must not depend on it
    ASSERT_TRUE(host->tap(u"Shomarande"));

    // The title bar closes (it is closed at home) and reopens with the page's title.
    bool titleClosed = false;
    ASSERT_TRUE(stepUntil(
        [&] {
            if (titleManager()->currentFrame() == 1) titleClosed = true;
            return pageOpen() && titleManager()->currentFrame() == titleManager()->totalFrames();
        },
        200));
    EXPECT_TRUE(titleClosed);
    EXPECT_EQ(titleManager()->shownTitle(), String(u"زمان سنج"));
    EXPECT_EQ(historyIds(), (std::vector<String>{u"home", u"Shomarande"}));
    EXPECT_FALSE(appManager::mains::App::isInHome());
    // The page class of the row's type is made: the stopwatch.
    EXPECT_EQ(Obj::qualifiedClassName(pageContainer()->currentPage().get()), String(u"classFolder.counter"));
    EXPECT_EQ(pageManager()->currentRequest()->myID, String(u"Shomarande"));
    // The back bar slides in while going back is possible.
    auto* backBar = Obj::findThisClass<appManager::animatedPages::BackMenuManager>(app.get(), true).get();
    ASSERT_TRUE(backBar);
    ASSERT_TRUE(stepUntil([&] { return backBar->currentFrame() == backBar->totalFrames(); }, 30));
    EXPECT_FALSE(host->find(u"Shomarande")) << "the home screen leaves for the page";

    pressBack();
    ASSERT_TRUE(stepUntil([&] { return atHome() && titleManager()->currentFrame() == 1; }, 200));
    EXPECT_EQ(historyIds(), (std::vector<String>{u"home"}));
    EXPECT_TRUE(appManager::mains::App::isInHome());
    EXPECT_TRUE(titleManager()->shownTitle().empty());
    ASSERT_TRUE(stepUntil([&] { return backBar->currentFrame() == 1; }, 30));

    // The back key at the root is not the shell's: the system's own action follows.
    EXPECT_TRUE(
        platform::Application::instance().key(platform::KeyboardEvent::KEY_DOWN, platform::Keyboard::BACK));
}

// A refresh target closes the title bar even under the same id; at frame 1 the request shown
// before becomes the target again, and the bar reopens on it. That request is the plain copy
// that setUp keeps, without page data, so the title is empty.
TEST_F(ShellTest, ARefreshTargetClosesAndReopensOnTheRequestItShowed) {
    startApp();
    ASSERT_TRUE(host->tap(u"Shomarande"));
    auto* title = titleManager();
    auto open = [&] { return pageOpen() && title->currentFrame() == title->totalFrames(); };
    ASSERT_TRUE(stepUntil(open, 200));
    ASSERT_EQ(title->shownTitle(), String(u"زمان سنج"));
    const std::shared_ptr<AppEvent> refreshes[] = {
        std::make_shared<AppEvent>(String(AppEvent::refresh), AppEvent::PAGE_CHANGES, String(u"Shomarande")),
        AppEvent::refreshEvent()};
    for (const auto& refresh : refreshes) {
        SCOPED_TRACE(platform::toUtf8(refresh->myID.value_or(u"")));
        title->setUp(refresh);
        bool closed = false;
        ASSERT_TRUE(stepUntil(
            [&] {
                if (title->currentFrame() == 1) closed = true;
                return closed && title->currentFrame() == title->totalFrames();
            },
            100));
        const auto shown = appManager::animatedPages::TitleManager::currentEvent;
        EXPECT_EQ(title->toEvent, shown) << "the target is the shown request again";
        EXPECT_EQ(shown->myID, String(u"Shomarande"));
        EXPECT_EQ(shown->myType, String(u"classFolder.counter"));
        EXPECT_TRUE(title->shownTitle().empty());
    }
}

// With animations skipped the title bar and the back bar stand only at their ends.
TEST_F(ShellTest, SkippedAnimationsPutTheBarsStraightAtTheirEnds) {
    namespace fs = std::filesystem;
    fs::create_directories(root / "app");
    fs::copy(fs::path(VELANDRA_SOURCE_DIR) / "Data", root / "app" / "Data", fs::copy_options::recursive);
    {
        std::ifstream in(root / "app" / "Data" / "config.xml", std::ios::binary);
        std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string off = "<skipAnimations>false</skipAnimations>";
        ASSERT_NE(config.find(off), std::string::npos);
        config.replace(config.find(off), off.size(), "<skipAnimations>true</skipAnimations>");
        std::ofstream(root / "app" / "Data" / "config.xml", std::ios::binary) << config;
    }
    platform::PlatformInfo::setApplicationDirectory(root / "app");
    startApp();
    ASSERT_TRUE(App::skipAnimations);
    auto* title = titleManager();
    auto* backBar = Obj::findThisClass<appManager::animatedPages::BackMenuManager>(app.get(), true).get();
    ASSERT_TRUE(backBar);
    auto atAnEnd = [](const platform::Clip& c) {
        return c.currentFrame() == 1 || c.currentFrame() == c.totalFrames();
    };
    ASSERT_GT(backBar->totalFrames(), 2);
    ASSERT_GT(title->totalFrames(), 2);
    ASSERT_TRUE(host->tap(u"Shomarande"));
    for (int frame = 0; frame < 30; ++frame) {
        host->step();
        EXPECT_TRUE(atAnEnd(*backBar))
            << "back bar at frame " << backBar->currentFrame() << " after " << frame;
        EXPECT_TRUE(atAnEnd(*title)) << "title bar at frame " << title->currentFrame() << " after " << frame;
    }
    EXPECT_EQ(backBar->currentFrame(), backBar->totalFrames());
    EXPECT_EQ(title->currentFrame(), title->totalFrames());
    EXPECT_EQ(title->shownTitle(), String(u"زمان سنج"));

    pressBack();
    for (int frame = 0; frame < 30; ++frame) {
        host->step();
        EXPECT_TRUE(atAnEnd(*backBar))
            << "back bar at frame " << backBar->currentFrame() << " after " << frame;
        EXPECT_TRUE(atAnEnd(*title)) << "title bar at frame " << title->currentFrame() << " after " << frame;
    }
    EXPECT_EQ(backBar->currentFrame(), 1);
    EXPECT_EQ(title->currentFrame(), 1);
}

// A document with only the main animation and, when asked, the page manager.
std::shared_ptr<platform::Artwork> bareArtwork(bool withPageManager) {
    std::string xml = R"(<artwork width="768" height="1366" frameRate="30" document="Main">
      <symbol id="Main" class="Velandra" frames="1">
        <clip symbol="Anim" name="mainAnim_mc"/>
        PAGES
      </symbol>
      <symbol id="Anim" class="appManager.animatedPages.MainAnim" frames="3">
        <label frame="2" name="home"/><label frame="3" name="internal"/>
      </symbol>
      <symbol id="Pages" class="appManager.animatedPages.pageManager.PageManager" frames="2">
        <clip symbol="Box" name="box"/>
      </symbol>
      <symbol id="Box" class="appManager.animatedPages.pageManager.PageContainer"/>
    </artwork>)";
    const std::string pages = withPageManager ? R"(<clip symbol="Pages" name="PageManager_mc"/>)" : "";
    xml.replace(xml.find("PAGES"), 5, pages);
    return platform::Artwork::parse(xml, "bare.xml", ".");
}

// The artwork keeps what the code and the screen fitting rely on: the named parts exist, and no
// part that a layout rule re-places lies inside another such part (it would move twice).
TEST_F(ShellTest, ArtworkHoldsTheNamedPartsOnce) {
    const auto rules = Velandra::layoutRuleNames();
    ASSERT_EQ(rules.size(), 25u);
    auto anchored = [&](const String& name) {
        return std::find(rules.begin(), rules.end(), name) != rules.end();
    };
    std::set<String> everSeen;
    // Each anchored part once, and never inside another anchored part.
    auto check = [&](const char* where) {
        SCOPED_TRACE(where);
        std::map<String, int> seen;
        std::function<void(const platform::Container&, bool)> walk = [&](const platform::Container& box,
                                                                         bool insideAnchored) {
            for (const auto& child : box.children()) {
                auto* inner = dynamic_cast<const platform::Container*>(child.get());
                if (!inner) continue;
                bool isAnchored = anchored(child->name());
                if (isAnchored) {
                    ++seen[child->name()];
                    EXPECT_FALSE(insideAnchored)
                        << platform::toUtf8(child->name()) << " lies inside an anchored part";
                }
                walk(*inner, insideAnchored || isAnchored);
            }
        };
        walk(host->stage(), false);
        for (const auto& [name, count] : seen) {
            EXPECT_EQ(count, 1) << platform::toUtf8(name);
            everSeen.insert(name);
        }
    };
    startApp(false);
    check("intro");
    ASSERT_TRUE(stepUntil([&] { return atHome(); }, 400));
    check("home");
    for (const char16_t* part : {u"PageManager_mc", u"dark", u"popMenu_interface2_mc", u"sliderMenu_mc",
                                 u"b_mc", u"paeen_css", u"wate", u"Videoamoozeshi_filter", u"Darbarema",
                                 u"ScrollerArzyabi", u"Shomarande", u"View", u"Musics", u"AmoozeshBaziha"})
        EXPECT_TRUE(Obj::getAllChilds(part, app.get(), true).front()) << platform::toUtf8(part);
    ASSERT_TRUE(host->tap(u"Shomarande"));
    ASSERT_TRUE(stepUntil([&] { return pageOpen(); }));
    check("a page");
    for (const auto& name : rules) EXPECT_TRUE(everSeen.count(name)) << platform::toUtf8(name);
}

TEST_F(ShellTest, OptionalPartsMaySwitchTheirFeaturesOff) {
    artwork();  // the shell's classes are registered
    shelltest::registerTestPages();
    auto art = bareArtwork(true);
    host = std::make_unique<platform::HeadlessHost>(art->width, art->height);
    platform::Artwork::setCurrent(art);
    auto document = std::dynamic_pointer_cast<Velandra>(art->createDocument());
    ASSERT_TRUE(document);
    std::vector<bool> tableReadAtStart;
    document->addEventListener(AppEvent::APP_STARTS, [&](platform::Event&) {
        tableReadAtStart.push_back(contents::Contents::isReady());
    });
    host->stage().addChild(document);
    app = document;

    // Without an intro the app starts at once inside the App phase, before the page table is
    // read, and again when the read completes.
    EXPECT_EQ(tableReadAtStart, (std::vector<bool>{false, true}));
    EXPECT_FALSE(app->introMC);
    ASSERT_TRUE(stepUntil([&] { return app->appIsReady(); }, 20));

    // No title manager: a title request changes nothing. Navigation still works.
    appManager::event::TitleEvent title(u"عنوان");
    app->dispatchEvent(title);
    shelltest::addPage(u"Probe", u"test.ProbePage");
    App::changePage(u"Probe");
    ASSERT_TRUE(stepUntil([&] { return pageContainer()->currentPage() != nullptr; }, 60));
}

TEST_F(ShellTest, AMissingPageManagerIsReportedAtTheFirstRequest) {
    artwork();
    auto art = bareArtwork(false);
    host = std::make_unique<platform::HeadlessHost>(art->width, art->height);
    platform::TraceCapture log;
    app = appManager::mains::AppLauncher::start(host->stage(), art);
    ASSERT_TRUE(app);
    host->step(10);
    EXPECT_TRUE(
        log.contains("You forgot to add appManager.animatedPages.pageManager.PageManager to your project."));
}

// Without a page table and with unreadable settings the app still reaches home.
TEST_F(ShellTest, MissingOrBrokenDataFilesStillReachHome) {
    namespace fs = std::filesystem;
    fs::create_directories(root / "app" / "Data");
    // The artwork (the main file and the files it includes), without the data files.
    for (const auto& entry : fs::directory_iterator(fs::path(VELANDRA_SOURCE_DIR) / "Data")) {
        const auto name = entry.path().filename().string();
        if (entry.path().extension() == ".xml" && name != "config.xml" && name != "data.xml")
            fs::copy_file(entry.path(), root / "app" / "Data" / name);
    }
    std::ofstream(root / "app" / "Data" / "config.xml") << "<config><skipAnimations>tr";
    platform::PlatformInfo::setApplicationDirectory(root / "app");
    platform::TraceCapture log;
    startApp();
    EXPECT_TRUE(log.contains("The page table is empty"));
    ASSERT_TRUE(host->tap(u"Darbarema"));
    ASSERT_TRUE(stepUntil([&] { return pageOpen(); }));
    EXPECT_FALSE(pageContainer()->currentPage()) << "an id the table does not hold gives an empty page";
    pressBack();
    EXPECT_TRUE(stepUntil([&] { return atHome(); }));
}

TEST_F(ShellTest, VersionCheckIsPostedBeforeScreenFitting) {
    platform::TraceCapture log;
    startApp(false);
    auto lines = log.lines();
    auto at = [&](const std::string& fragment) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(fragment) != std::string::npos) return static_cast<long>(i);
        return -1L;
    };
    ASSERT_GE(at("Version controll : "), 0);
    EXPECT_LT(at("Version controll : "), at("Contents.config.debugStageHeight : "));
}

}  // namespace
