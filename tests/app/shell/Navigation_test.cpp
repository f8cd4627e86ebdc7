// The navigation decision of the shell, the veto, and the back key among its other listeners.
#include "app/DeveloperPage.h"
#include "app/PopMenu1.h"
#include "app/appManager/event/AppEventContent.h"
#include "app/appManager/event/TitleEvent.h"
#include "app/contents/LinkData.h"
#include "app/darkBox/DarkBox.h"
#include "app/darkBox/ImageFile.h"
#include "app/popForm/PopMenuContent.h"
#include "platform/core/Trace.h"
#include "tests/app/shell/ShellTestEnv.h"
#include "tests/app/shell/TestPages.h"

namespace {

using appManager::event::AppEvent;
using appManager::event::AppEventContent;
using appManager::mains::App;
using appManager::mains::History;
using platform::String;
using shelltest::pageLog;

std::shared_ptr<AppEventContent> requestFor(const String& id, int32_t level = 1, bool reload = false) {
    auto link = std::make_shared<contents::LinkData>();
    link->id = id;
    link->level = level;
    return std::make_shared<AppEventContent>(link, false, reload);
}

class Decision : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        shelltest::registerTestPages();
        pageLog().clear();
        shelltest::VetoPage::held.clear();
    }
    void start() {
        startApp();
        shelltest::addPage(u"A", u"test.ProbePage", u"صفحه الف");
        shelltest::addPage(u"B", u"test.ProbePage", u"صفحه ب");
    }
    // Sends a request from the document, as link buttons do, and waits until it settled.
    void go(const std::shared_ptr<AppEventContent>& request) {
        app->dispatchEvent(*request);
        settle();
    }
    void go(const String& id) { go(requestFor(id)); }
    void settle() {
        ASSERT_TRUE(stepUntil([&] { return atHome() || (pageOpen() && titleSettled()); }, 300));
    }
    bool titleSettled() const {
        return titleManager()->currentFrame() == titleManager()->totalFrames() || App::isInHome();
    }
};

// Requests that are refused: nothing changes, one log line says why.
TEST_F(Decision, RefusedRequestsChangeNothing) {
    struct Case {
        const char* name;
        const char16_t* shownPage;  // nullptr: at home
        std::function<std::shared_ptr<AppEvent>()> request;
        const char* logLine;
        std::vector<String> opened;  // addresses handed to the system browser
    };
    const std::vector<Case> cases = {
        {"repeat of the current page", u"A", [] { return requestFor(u"A"); }, "Duplicated page id : A", {}},
        {"refresh at home",
         nullptr,
         [] { return AppEvent::refreshEvent(); },
         "refresh is not works on home page",
         {}},
        {"web address",
         u"A",
         [] { return requestFor(u"HTTPS://example.org/a?b=1"); },
         "page changes to : ",
         {u"HTTPS://example.org/a?b=1"}},
        {"developer page id",
         u"A",
         [] { return requestFor(u"developer_static_page"); },
         "Open the developer page",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        start();
        if (c.shownPage) go(String(c.shownPage));
        auto before = App::currentAppEvent;
        auto historyBefore = historyIds();
        int made = pageLog().made;
        platform::UrlOpener::clearRecorded();
        platform::TraceCapture log;

        auto request = c.request();
        EXPECT_FALSE(app->managePages(request));
        host->step(20);

        EXPECT_TRUE(log.contains(c.logLine));
        EXPECT_EQ(App::currentAppEvent, before);
        EXPECT_EQ(historyIds(), historyBefore);
        EXPECT_EQ(pageLog().made, made) << "no page is built";
        EXPECT_EQ(platform::UrlOpener::recorded(), c.opened);
    }
}

TEST_F(Decision, DeveloperPageIdOpensTheAboutPanel) {
    start();
    go(u"A");
    app->dispatchEvent(*requestFor(u"developer_static_page"));
    host->step(10);
    ASSERT_TRUE(PopMenu1::isExists());
    EXPECT_TRUE(PopMenu1::isOpen);
    auto* window = PopMenu1::ME();
    ASSERT_TRUE(window && window->currentContent());
    EXPECT_TRUE(std::dynamic_pointer_cast<DeveloperPage>(window->currentContent()->displayObject));
    EXPECT_EQ(pageManager()->currentRequest()->myID, String(u"A"));

    // No back names are set with language support off: the window takes the key and keeps open.
    pressBack();
    host->step(10);
    EXPECT_TRUE(PopMenu1::isOpen);
    EXPECT_EQ(historyIds(), (std::vector<String>{u"home", u"A"}));
}

TEST_F(Decision, AcceptedRequestsAndTheirHistory) {
    start();
    go(u"A");
    EXPECT_EQ(historyIds(), (std::vector<String>{u"home", u"A"}));
    EXPECT_EQ(pageLog().made, 1);
    EXPECT_EQ(titleManager()->shownTitle(), String(u"صفحه الف"));

    // A page to page move closes the title bar and reopens it with the new title.
    bool closed = false;
    app->dispatchEvent(*requestFor(u"B", -1));
    ASSERT_TRUE(stepUntil([&] {
        if (titleManager()->currentFrame() == 1) closed = true;
        return pageOpen() && titleSettled() && closed;
    }));
    EXPECT_EQ(titleManager()->shownTitle(), String(u"صفحه ب"));
    EXPECT_EQ(historyIds(), (std::vector<String>{u"home", u"A", u"B"}));

    // The same page with reload: accepted and built again.
    int made = pageLog().made;
    auto shown = pageContainer()->currentPage();
    go(requestFor(u"B", -2, true));
    EXPECT_EQ(pageLog().made, made + 1);
    EXPECT_NE(pageContainer()->currentPage(), shown);
    EXPECT_EQ(historyIds(), (std::vector<String>{u"home", u"A", u"B"})) << "level -2 replaced the top";

    // A refresh on a page: rebuilt from fresh data, not recorded, title bar untouched.
    made = pageLog().made;
    auto titleBefore = appManager::animatedPages::TitleManager::currentEvent;
    App::refresh();
    ASSERT_TRUE(stepUntil([&] { return pageLog().made == made + 1 && pageOpen(); }));
    EXPECT_EQ(historyIds(), (std::vector<String>{u"home", u"A", u"B"}));
    EXPECT_EQ(appManager::animatedPages::TitleManager::currentEvent, titleBefore);
    EXPECT_EQ(pageManager()->currentRequest()->myID, String(u"B"));
    // After a refresh the page shown before it may be asked for again.
    EXPECT_TRUE(app->managePages(requestFor(u"B", -2)));
    settle();

    // "home" while at a page, then again at home: accepted both times, history back to home alone.
    go(requestFor(u"home", 1));
    EXPECT_TRUE(atHome());
    EXPECT_EQ(historyIds(), (std::vector<String>{u"home"}));
    EXPECT_TRUE(app->managePages(requestFor(u"home", -1)));
    settle();
    EXPECT_EQ(historyIds(), (std::vector<String>{u"home"}));
}

// A new address while "GoWeb" is shown reloads the page; the same address again is a repeat.
TEST_F(Decision, WebAddressesInsideTheApp) {
    start();
    shelltest::addPage(u"GoWeb", u"test.ProbePage");
    Velandra::navigateToURL(u"https://velandra.example/login");
    settle();
    EXPECT_EQ(pageLog().made, 1);
    EXPECT_EQ(Velandra::Adres, u"https://velandra.example/login");
    EXPECT_EQ(historyIds(), (std::vector<String>{u"home", u"GoWeb"}));

    Velandra::navigateToURL(u"https://velandra.example/contact");
    settle();
    EXPECT_EQ(pageLog().made, 2) << "built again for the new address";
    EXPECT_EQ(Velandra::Adres, u"https://velandra.example/contact");

    platform::TraceCapture log;
    Velandra::navigateToURL(u"https://velandra.example/contact");
    settle();
    EXPECT_EQ(pageLog().made, 2);
    EXPECT_TRUE(log.contains("Duplicated page id : GoWeb"));
    EXPECT_EQ(historyIds(), (std::vector<String>{u"home", u"GoWeb"}));
}

TEST_F(Decision, AnUnknownIdGivesAnEmptyPageArea) {
    start();
    go(u"no-such-page");
    EXPECT_TRUE(pageOpen());
    EXPECT_FALSE(pageContainer()->currentPage());
    EXPECT_EQ(historyIds(), (std::vector<String>{u"home", u"no-such-page"}));
}

TEST_F(Decision, TitleRequestReopensTheBarWithTheNewText) {
    start();
    go(u"A");
    bool closed = false;
    appManager::event::TitleEvent title(u"عنوان تازه");
    pageContainer()->currentPage()->dispatchEvent(title);
    ASSERT_TRUE(stepUntil([&] {
        if (titleManager()->currentFrame() == 1) closed = true;
        return closed && titleManager()->currentFrame() == titleManager()->totalFrames();
    }));
    EXPECT_EQ(titleManager()->shownTitle(), String(u"عنوان تازه"));
    EXPECT_EQ(historyIds(), (std::vector<String>{u"home", u"A"})) << "a title request is not navigation";
    EXPECT_EQ(pageManager()->currentRequest()->myID, String(u"A"));
}

TEST_F(Decision, VetoHoldsRequestsUntilThePageLetsGo) {
    start();
    shelltest::addPage(u"V", u"test.VetoPage");
    go(u"A");
    go(requestFor(u"V", -1));
    ASSERT_EQ(historyIds(), (std::vector<String>{u"home", u"A", u"V"}));
    auto veto = std::dynamic_pointer_cast<shelltest::VetoPage>(pageContainer()->currentPage());
    ASSERT_TRUE(veto);

    // A forward request is held and handed to the page's function.
    EXPECT_FALSE(app->managePages(requestFor(u"B")));
    ASSERT_EQ(shelltest::VetoPage::held.size(), 1u);
    EXPECT_EQ(shelltest::VetoPage::held[0]->myID, String(u"B"));

    // The back key: held as well, and the history is put back as it was before the step.
    pressBack();
    host->step(10);
    ASSERT_EQ(shelltest::VetoPage::held.size(), 2u);
    EXPECT_EQ(shelltest::VetoPage::held[1]->myID, String(u"A"));
    EXPECT_EQ(historyIds(), (std::vector<String>{u"home", u"A", u"V"}));
    EXPECT_EQ(pageContainer()->currentPage(), veto);

    // Released: the back step is redone and the previous page shows.
    veto->release();
    settle();
    EXPECT_EQ(historyIds(), (std::vector<String>{u"home", u"A"}));
    EXPECT_EQ(pageManager()->currentRequest()->myID, String(u"A"));
    EXPECT_FALSE(appManager::mains::AppWithContent::permitionRequiredToChangePage());
}

// The back key's listeners: the viewer at priority 100000, then, at priority 0 in the order
// they registered, the pop-up window (placed in the artwork, so before the shell) and the
// shell. The viewer and the pop-up are stand-ins here with the same places in the chain.
TEST_F(Decision, BackKeyOrder) {
    struct Case {
        const char* name;
        bool viewerOpen;
        bool popupShown;
        bool onAPage;
        const char* takenBy;
        bool defaultAction;  // the system's own action (leaving the app) follows
    };
    const std::vector<Case> cases = {
        {"viewer open on a page", true, true, true, "viewer", false},
        {"pop-up on a page", false, true, true, "popup", false},
        {"page", false, false, true, "shell", false},
        {"home", false, false, false, "none", true},
        {"pop-up at home", false, true, false, "popup", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::string taken = "none";
        auto& application = platform::Application::instance();
        auto stopKey = [&taken](platform::Event& e, const char* who) {
            e.preventDefault();
            e.stopImmediatePropagation();
            taken = who;
        };
        // Registered before the app starts, as the placed pop-up window is built before it.
        application.addEventListener(platform::KeyboardEvent::KEY_DOWN, [&](platform::Event& e) {
            if (c.popupShown) stopKey(e, "popup");
        });
        application.addEventListener(
            platform::KeyboardEvent::KEY_DOWN,
            [&](platform::Event& e) {
                if (c.viewerOpen) stopKey(e, "viewer");
            },
            false, 100000);
        start();
        if (c.onAPage) go(u"A");
        auto historyBefore = historyIds();
        platform::TraceCapture log;

        bool defaultAction = application.key(platform::KeyboardEvent::KEY_DOWN, platform::Keyboard::BACK);
        settle();

        bool shellTook = log.contains("lastPage methode is moved");
        if (shellTook) taken = "shell";
        EXPECT_EQ(taken, c.takenBy);
        EXPECT_EQ(defaultAction, c.defaultAction);
        if (taken == std::string("shell"))
            EXPECT_EQ(historyIds(), (std::vector<String>{u"home"}));
        else
            EXPECT_EQ(historyIds(), historyBefore);
    }
}

// The same order with the viewer and the pop-up window of the artwork.
TEST_F(Decision, BackKeyWithTheShippedViewerAndPopUp) {
    start();
    go(u"A");
    ASSERT_TRUE(darkBox::DarkBox::ME());
    ASSERT_TRUE(PopMenu1::isExists());

    // The viewer closes and the page stays.
    darkBox::DarkBox::show({std::make_shared<darkBox::ImageFile>(u"https://velandra.example/a.png", u"الف")});
    host->step(2);
    ASSERT_TRUE(darkBox::DarkBox::isOpen());
    EXPECT_FALSE(
        platform::Application::instance().key(platform::KeyboardEvent::KEY_DOWN, platform::Keyboard::BACK));
    EXPECT_EQ(historyIds(), (std::vector<String>{u"home", u"A"}));
    ASSERT_TRUE(stepUntil([] { return !darkBox::DarkBox::isOpen(); }, 60));

    // A shown pop-up takes the key (no back names with language support off); the shell waits.
    PopMenu1::popUp(u"عنوان", nullptr, std::make_shared<popForm::PopMenuContent>(u"متن"));
    host->step(10);
    ASSERT_TRUE(PopMenu1::isOpen);
    EXPECT_FALSE(
        platform::Application::instance().key(platform::KeyboardEvent::KEY_DOWN, platform::Keyboard::BACK));
    host->step(10);
    EXPECT_EQ(historyIds(), (std::vector<String>{u"home", u"A"}));

    // Closed, the key is the shell's again.
    PopMenu1::close();
    ASSERT_TRUE(stepUntil([] { return !PopMenu1::isOpen; }, 60));
    pressBack();
    settle();
    EXPECT_EQ(historyIds(), (std::vector<String>{u"home"}));
}

}  // namespace
