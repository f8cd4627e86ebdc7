// The about panel of the developer page id and the rate-this-app prompt.
#include <fstream>

#include "app/DeveloperPage.h"
#include "app/PopMenu1.h"
#include "app/TextPutter.h"
#include "app/contents/multiLanguage/Language.h"
#include "app/popForm/PopButtonData.h"
#include "app/popForm/PopMenuContent.h"
#include "platform/core/Error.h"
#include "platform/display/TextField.h"
#include "platform/events/InputEvents.h"
#include "platform/system/ClassRegistry.h"
#include "tests/app/prompts/PromptsTestEnv.h"

using contents::Contents;
using contents::robot::RankingSystem;
using dataManager::GlobalStorage;
using platform::String;
using platform::Value;

namespace {

// Gives the text of the app's own descriptor with another app name and everything else, such as
// the version, as it was. If the name element is not found the text comes back unchanged, and a
// file that cannot be opened gives an empty string.
std::string descriptor(const std::string& name) {
    std::ifstream in(std::filesystem::path(VELANDRA_SOURCE_DIR) / "Data/velandra-app.xml", std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    const std::string from = "<name>Velandra</name>";
    auto at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), "<name>" + name + "</name>");
    return text;
}

}  // namespace

// Builds the panel from code instead of the artwork, so that a test can leave out single children
// and see how the panel copes.
class PanelTest : public PromptsTest {
  protected:
    // A panel as the artwork draws it; `withVersion` adds the optional version field.
    std::shared_ptr<DeveloperPage> panel(bool withVersion = true, bool withStore = true) {
        auto p = std::make_shared<DeveloperPage>();
        // The panel finds its children by instance name, so the name matters here. The filled
        // rectangle just gives the button a size.
        auto button = [](const char16_t* name) {
            auto c = platform::Clip::create();
            c->setName(name);
            c->graphics().beginFill(0x3366AA);
            c->graphics().drawRect(0, 0, 100, 40);
            c->graphics().endFill();
            return c;
        };
        if (withStore) p->addChild(button(u"store_mc"));
        p->addChild(button(u"close_mc"));
        auto name = platform::TextField::create();
        name->setName(u"app_name_txt");
        name->setDefaultTextFormat(platform::TextFormat(u"Velandra Test Mono", 20));
        name->setWidth(400);
        name->setHeight(40);
        name->setX(30);
        name->setY(50);
        p->addChild(name);
        if (withVersion) {
            auto version = platform::TextField::create();
            version->setName(u"version_txt");
            p->addChild(version);
        }
        // This comes last because it looks for the named children. It throws when the store button
        // is missing, and it moves the name field into a new container.
        p->onConstructed();
        return p;
    }
    static std::shared_ptr<platform::TextField> nameField(DeveloperPage& p) {
        // The name field is looked for one level down, inside the panel's child containers. A
        // field still lying directly on the panel is not found and gives null, which the first
        // test would report.
        for (auto& c : p.children())
            if (auto box = std::dynamic_pointer_cast<platform::Container>(c))
                if (auto f =
                        std::dynamic_pointer_cast<platform::TextField>(box->getChildByName(u"app_name_txt")))
                    return f;
        return nullptr;
    }
    static void seedStores(bool play, bool cafe) {
        auto found = platform::PersistentObject::getLocal(u"myIdCode", String(u"/"));
        // The entry holds false, yet the panel opens the Play link when it is there and moves on
        // to the other store once it is removed.
        if (play) found->data[u"playStoreid"] = Value(false);
        if (cafe) found->data[u"cafeid3"] = Value(true);
    }
};

TEST_F(PanelTest, AboutPanelShowsTheNameAndTheVersion) {
    // The descriptor is written before the panel is made, because the panel takes its name and
    // version from it.
    writeAppFile("Data/velandra-app.xml", descriptor("Velandra"));
    auto p = panel();
    auto name = nameField(*p);
    ASSERT_TRUE(name) << "the name field moved into a container of its own";
    EXPECT_EQ(name->text(), u"Velandra") << "Latin letters go in unshaped";
    // The new container takes over the field's place on the panel: 30 and 50 move to the parent,
    // and the field itself goes to 0 inside it.
    EXPECT_DOUBLE_EQ(name->x(), 0);
    EXPECT_DOUBLE_EQ(name->parent()->x(), 30);
    EXPECT_DOUBLE_EQ(name->parent()->y(), 50);
    EXPECT_TRUE(name->parent()->getChildByName(TextPutter::snapshotName)) << "shown as a bitmap copy";
    auto version = std::dynamic_pointer_cast<platform::TextField>(p->getChildByName(u"version_txt"));
    EXPECT_EQ(version->text(), u"1.0.0-w") << "the jobs run on the main thread: no worker pool";

    // A Persian name is shaped into visual order first.
    restart();
    writeAppFile("Data/velandra-app.xml", descriptor("ولاندرا"));
    auto persian = panel(false);
    // The first check alone would also pass if convert gave its input back unchanged. The second
    // one rules that out.
    EXPECT_EQ(nameField(*persian)->text(), UnicodeStatic::convert(u"ولاندرا"));
    EXPECT_NE(nameField(*persian)->text(), u"ولاندرا");
}

TEST_F(PanelTest, APanelWithoutItsButtonsCannotBeMade) {
    try {
        // Just the store button is left out, so the error text has to name that one.
        panel(true, false);
        FAIL() << "no throw";
    } catch (const platform::TextError& e) {
        EXPECT_NE(e.text().find(u"store_mc"), String::npos);
    }
    DeveloperPage::registerClass();
    EXPECT_TRUE(platform::ClassRegistry::instance().has(u"DeveloperPage")) << "the shell makes it by name";
}

TEST_F(PanelTest, TheStoreButtonOpensTheFirstStoreThatHasTheApp) {
    auto p = panel();
    p->openTheStore();
    EXPECT_TRUE(platform::UrlOpener::recorded().empty()) << "no probe ever found the app";

    platform::PlatformInfo::setKind(platform::PlatformKind::Android);
    // Both stores are marked as found, and still just one link is opened, so the order of the
    // stores decides.
    seedStores(true, true);
    p->openTheStore();
    ASSERT_EQ(platform::UrlOpener::recorded().size(), 1u);
    EXPECT_EQ(platform::UrlOpener::recorded()[0], nativeClasses::StoreProbes::downloadLink_playStore());
    EXPECT_NE(platform::UrlOpener::recorded()[0].find(u"play.google.com"), String::npos);

    platform::UrlOpener::clearRecorded();
    // With the Play entry gone the other store's entry is the one left. The recorded links were
    // cleared first, so a count of 1 means this call alone.
    platform::PersistentObject::getLocal(u"myIdCode", String(u"/"))->data.remove(u"playStoreid");
    p->openTheStore();
    ASSERT_EQ(platform::UrlOpener::recorded().size(), 1u);
    EXPECT_NE(platform::UrlOpener::recorded()[0].find(u"cafebazaar.ir"), String::npos);

    platform::TraceCapture log;
    p->justClosePopMenu();
    EXPECT_TRUE(log.contains("Closethe popUP")) << "and no window to close is fine";
}

class RankTest : public PromptsTest {
  protected:
    void SetUp() override {
        PromptsTest::SetUp();
        startRun();
    }
    // One start of the app: the texts the prompt needs, and the app's pop-up window.
    void startRun(bool withTexts = true) {
        // The short version keeps the yes text and drops the other three, so the start of the
        // ranking finds some of its texts missing.
        std::string texts = withTexts ? "<yes><fa>بله</fa></yes><later><fa>بعداً</fa></later>"
                                        "<do_you_whant_to_rank><fa>امتیاز؟</fa></do_you_whant_to_rank>"
                                        "<dont_remind_me_again><fa>یاداوری نکن</fa></dont_remind_me_again>"
                                      : "<yes><fa>بله</fa></yes>";
        writeAppFile(
            "Data/language.xml",
            "<l><currentlang>fa</currentlang><language_info><fa rtl=\"1\" arabic=\"1\"/></language_info>"
            "<texts>" +
                texts + "</texts></l>");
        // These arguments switch language support on. The last test calls setUp without any, which
        // leaves it off.
        Contents::setUp({}, true, false);
        // The artwork is loaded once and then shared by all tests of the process, also across the
        // restarts within one test. If loading fails, each later run fails at the assertion below.
        static auto art = [] {
            auto a = platform::Artwork::load(std::string(VELANDRA_SOURCE_DIR) + "/Data/velandra.xml");
            return a;
        }();
        // A failed assertion in a helper leaves just this helper. The calling test goes on,
        // without a window.
        ASSERT_TRUE(art);
        platform::Artwork::setCurrent(art);
        // The window has to be made and put on the stage before the ranking starts counting, since
        // the question is shown in it.
        window = std::dynamic_pointer_cast<PopMenu1>(art->createByClass(u"PopMenu1"));
        ASSERT_TRUE(window);
        host->stage().addChild(window);
        frames(1);
    }
    void newRun(bool withTexts = true) {
        platform::Application::instance().deactivate();  // leaving the app writes the store
        // The window of the old run is let go before the restart, and startRun then makes a new
        // one.
        window.reset();
        restart();
        startRun(withTexts);
    }
    // Foreground seconds on the virtual clock.
    static void seconds(int n) {
        // Time moves on one second at a time with the due timers run after each, so a timer can
        // fire at every second instead of once after one big jump.
        for (int i = 0; i < n; ++i) {
            platform::Clock::advance(1000);
            platform::timers::runDue();
        }
    }
    // The flag is static, so it can be asked without the window pointer, which newRun empties for
    // a while.
    bool asked() const { return PopMenu1::isOpen; }
    // Chooses the button with this title, as the back key does when it names it.
    void choose(const char16_t* title) {
        // While a title is set, the back key picks the button with that title. It is cleared after
        // the key has had its frame, so a later back key does not pick it again.
        popForm::PopMenu::backEnable(Value(String(title)));
        host->key(platform::Keyboard::BACK);
        frames(1);
        popForm::PopMenu::backEnable(Value());
        // The window needs some frames to close, and the tests ask whether it is still open right
        // after this call.
        frames(20);
    }
    std::shared_ptr<PopMenu1> window;
};

TEST_F(RankTest, AsksAfterFortyMinutesOfForegroundTimeOverTwoRuns) {
    RankingSystem::start();
    EXPECT_TRUE(RankingSystem::isCounting());
    // 39 minutes are 2,340,000 ms. The second run adds 59 seconds, still one short, and the last
    // second brings the sum to exactly 2,400,000 ms, so reaching the limit is enough.
    seconds(39 * 60);
    EXPECT_FALSE(asked());
    newRun();
    RankingSystem::start();
    EXPECT_EQ(RankingSystem::userWatchedDuration, 39 * 60 * 1000) << "read back from the store";
    seconds(59);
    EXPECT_FALSE(asked());
    seconds(1);
    ASSERT_TRUE(asked());
    EXPECT_FALSE(RankingSystem::isCounting()) << "stopped while the question is open";

    auto content = window->currentContent();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->mainTXT, u"امتیاز؟");
    // The list has nine entries but three visible buttons. Entries that are no record or that have
    // button frame 0 are skipped when the titles are collected.
    ASSERT_EQ(content->buttonList.size(), 9u);
    std::vector<String> shown;
    // A visible button without a title is listed as a question mark, so it spoils the comparison
    // instead of going unnoticed.
    for (auto& e : content->buttonList)
        if (e.isRecord() && e.record()->buttonFrame != 0) shown.push_back(e.record()->title.value_or(u"?"));
    EXPECT_EQ(shown, (std::vector<String>{u"بله", u"بعداً", u"یاداوری نکن"}));
    EXPECT_TRUE(content->buttonList[3].record()->singleLine);
}

TEST_F(RankTest, BackgroundTimeIsNotCountedAndLaterAsksAgain) {
    RankingSystem::start();
    seconds(20 * 60);
    platform::Application::instance().deactivate();
    // An hour in the background would be more than the 40 minutes by itself, so the question would
    // come up if this time counted.
    seconds(60 * 60);
    EXPECT_EQ(RankingSystem::userWatchedDuration, 20 * 60 * 1000);
    // Leaving the app also writes the count to the store, and newRun relies on this.
    EXPECT_EQ(GlobalStorage::load(RankingSystem::id_whatch_duration).toNumber(), 20 * 60 * 1000);
    platform::Application::instance().activate();
    // The 20 minutes from before and these 20 make the full 40.
    seconds(20 * 60);
    ASSERT_TRUE(asked());

    choose(u"بعداً");
    EXPECT_FALSE(asked());
    // The answer "later" sets the count back to 0 and goes on counting, so the question needs
    // another 2400 seconds.
    EXPECT_EQ(RankingSystem::userWatchedDuration, 0);
    EXPECT_TRUE(RankingSystem::isCounting());
    seconds(40 * 60 - 1);
    EXPECT_FALSE(asked());
    seconds(1);
    EXPECT_TRUE(asked()) << "another 40 minutes";
}

TEST_F(RankTest, YesOnAndroidRatesOnceAndNeverAsksAgain) {
    platform::PlatformInfo::setKind(platform::PlatformKind::Android);
    RankingSystem::start();
    seconds(40 * 60);
    ASSERT_TRUE(asked());
    choose(u"بله");
    // This saved flag is what carries over to the next run and keeps the counting from starting
    // there.
    EXPECT_TRUE(GlobalStorage::load(RankingSystem::id_is_ranked).toBoolean());
    ASSERT_EQ(platform::UrlOpener::recorded().size(), 1u);
    EXPECT_TRUE(platform::UrlOpener::recorded()[0].starts_with(u"market:"));
    EXPECT_FALSE(RankingSystem::isCounting());
    newRun();
    RankingSystem::start();
    EXPECT_FALSE(RankingSystem::isCounting());
    // Coming back to the foreground resumes the counting in other runs, so that way in has to
    // respect the saved answer as well.
    platform::Application::instance().deactivate();
    platform::Application::instance().activate();
    EXPECT_FALSE(RankingSystem::isCounting()) << "not even after coming back";
}

TEST_F(RankTest, DontRemindMeStopsForGood) {
    RankingSystem::start();
    seconds(40 * 60);
    choose(u"یاداوری نکن");
    EXPECT_TRUE(GlobalStorage::load(RankingSystem::id_dont_open_again).toBoolean());
    EXPECT_FALSE(RankingSystem::isCounting());
    newRun();
    RankingSystem::start();
    // Fifty minutes go past the forty after which the question would come.
    seconds(50 * 60);
    EXPECT_FALSE(asked());
}

TEST_F(RankTest, MissingTextsStopTheStartAfterCountingBegan) {
    newRun(false);
    try {
        RankingSystem::start();
        FAIL() << "no throw";
    } catch (const platform::TextError& e) {
        EXPECT_TRUE(e.text().starts_with(u"Add the RankinhSystem languages tags to the language.xml"));
        EXPECT_NE(e.text().find(u"بعداً"), String::npos);
    }
    // Counting begins before the texts are checked, so it is still on after the error.
    EXPECT_TRUE(RankingSystem::isCounting());

    // The failed start above left the counting on. Resetting lets the second start begin afresh.
    RankingSystem::resetForTests();
    Contents::setUp();  // language support off, as this app ships
    try {
        RankingSystem::start();
        FAIL() << "no throw";
    } catch (const platform::TextError& e) {
        EXPECT_TRUE(e.text().starts_with(u"Add the main languages tags to the language.xml"));
        // With language support off, the more basic texts such as yes are missing too. They are
        // checked first, so the error names them and not the ranking texts.
        EXPECT_NE(e.text().find(u"<yes>"), String::npos);
    }
}
