// The version check against a real endpoint on 127.0.0.1: the request, the answers, the cache
// for use offline, and what the app does with an old answer.
#include <gtest/gtest.h>

#include <fstream>

#include "app/contents/Config.h"
#include "platform/core/Trace.h"
#include "platform/events/InputEvents.h"
#include "tests/app/calendar/VersionTestEnv.h"

using com::dravixapp::VersionController;
using platform::AlertBox;
using platform::String;
using platform::UrlOpener;

namespace {

class VersionCheck : public VersionEnvTest {
  protected:
    struct Outcome {
        int current = 0, old = 0;
        String message, storeURL;
        int answers() const { return current + old; }
    };

    // One check with the app at appVersion; waits for its answer.
    Outcome checkOnce(const String& appVersion) {
        auto outcome = std::make_shared<Outcome>();
        VersionController::controllVersion([outcome] { ++outcome->current; },
                                           [outcome](const String& m, const String& u) {
                                               ++outcome->old;
                                               outcome->message = m;
                                               outcome->storeURL = u;
                                           },
                                           VersionController::versionRequest(endpoint, u"org.sample.app"),
                                           appVersion);
        EXPECT_TRUE(stepUntil([&] { return outcome->answers() > 0; }));
        return *outcome;
    }

    platform::Value cached() {
        auto store = platform::PersistentObject::getLocal(VersionController::cacheName, String(u"/"));
        return store->data.get(u"version" + endpoint);
    }

    // The shell's side, counted.
    int played = 0, covered = 0;
    bool introShown = true;
    VersionController::Shell shell() {
        VersionController::Shell s;
        s.playIntro = [this] { ++played; };
        s.resetIntro = [this] { ++covered; };
        s.introCoversApp = [this] { return introShown; };
        return s;
    }
    void startApp() {
        contents::Contents::config = std::make_shared<contents::Config>();
        contents::Contents::config->version_controll_url = endpoint;
        VersionController::startChecking(shell());
    }
    // The user leaves the app and comes back to it.
    static void comeBack() {
        platform::Application::instance().deactivate();
        platform::Application::instance().activate();
    }
    void click() {
        platform::MouseEvent e(platform::MouseEvent::CLICK);
        stage->dispatchEvent(e);
    }
    void TearDown() override {
        contents::Contents::config.reset();
        VersionEnvTest::TearDown();
    }
};

}  // namespace

TEST_F(VersionCheck, PostsTheAppIdAsJson) {
    setReply(answer("1.0"));
    Outcome o = checkOnce(u"1.4.0");
    EXPECT_EQ(o.current, 1);
    EXPECT_EQ(lastContentType, "application/json");
    EXPECT_EQ(lastBody, R"({"AppId":"org.sample.app"})");

    platform::HttpRequestData r = VersionController::versionRequest(u"http://h/v", u"a\"b\\c");
    EXPECT_EQ(r.method, platform::HttpMethod::Post);
    EXPECT_EQ(r.contentType, u"application/json");
    EXPECT_EQ(std::string(r.body.begin(), r.body.end()), R"({"AppId":"a\"b\\c"})");
}

TEST_F(VersionCheck, AnswersAndTheCache) {
    platform::TraceCapture log;
    setReply(answer("1.5.0", "Update ID now"));
    Outcome old = checkOnce(u"1.4.0");
    EXPECT_EQ(old.old, 1);
    EXPECT_EQ(old.message, u"Update ID now");
    EXPECT_EQ(old.storeURL, u"https://store.example/app");
    EXPECT_EQ(VersionController::hintText, u"Update ID now");
    EXPECT_EQ(VersionController::appStoreURL, u"https://store.example/app");
    EXPECT_TRUE(log.contains("XML is receved"));
    EXPECT_TRUE(log.contains("Controll version : 1.5.0 vs 1.4.0"));
    ASSERT_TRUE(cached().isString());

    // A reply that is no XML keeps the app running and the stored answer as it was.
    const platform::Value before = cached();
    for (const char* junk : {"<html><body>502 Bad gateway", "not xml at all", ""}) {
        SCOPED_TRACE(junk);
        log.clear();
        setReply(junk);
        Outcome o = checkOnce(u"1.4.0");
        EXPECT_EQ(o.current, 1);
        EXPECT_EQ(o.old, 0);
        EXPECT_TRUE(log.contains("xml version controller is crash"));
        EXPECT_TRUE(cached().deepEquals(before));
    }

    // An id that is no number: the app keeps running (and says why).
    log.clear();
    setReply(answer("one.two"));
    EXPECT_EQ(checkOnce(u"1.4.0").current, 1);
    EXPECT_TRUE(log.contains("the required version is not a number"));
    // No id at all reads as 0.
    setReply("<v><text>hi</text></v>");
    EXPECT_EQ(checkOnce(u"1.4.0").current, 1);
}

TEST_F(VersionCheck, OfflineTheCachedAnswerDecides) {
    setReply(answer("2.0", "Old"));
    EXPECT_EQ(checkOnce(u"1.4.0").old, 1);

    // The next run, with the endpoint gone.
    restart();
    stopServer();
    platform::TraceCapture log;
    Outcome o = checkOnce(u"1.4.0");
    EXPECT_TRUE(log.contains("No connection stablished"));
    EXPECT_EQ(o.old, 1);
    EXPECT_EQ(o.message, u"Old");
    // A newer app is current by the same stored answer.
    EXPECT_EQ(checkOnce(u"2.0.1").current, 1);
}

TEST_F(VersionCheck, OfflineWithoutAStoredAnswerIsCurrent) {
    stopServer();
    EXPECT_EQ(checkOnce(u"1.4.0").current, 1);
    EXPECT_TRUE(cached().isUndefined());
}

TEST_F(VersionCheck, AnErrorStatusIsNoAnswer) {
    setReply(answer("9.0"), 500);
    EXPECT_EQ(checkOnce(u"1.4.0").current, 1);
    EXPECT_TRUE(cached().isUndefined());
}

// A version answer is a few hundred bytes: one over its cap is cut off, neither read nor
// stored, and the stored answer decides as when offline.
TEST_F(VersionCheck, AnAnswerOverItsCapIsNoAnswer) {
    setReply(answer("2.0", "Old"));
    EXPECT_EQ(checkOnce(u"1.4.0").old, 1);
    const platform::Value before = cached();
    platform::TraceCapture log;
    setReply(answer("0.1", std::string(70000, 'x')));
    Outcome o = checkOnce(u"1.4.0");
    EXPECT_EQ(o.old, 1);
    EXPECT_EQ(o.message, u"Old");
    EXPECT_TRUE(log.contains("Version check: The reply is larger than 65536 bytes"));
    EXPECT_TRUE(cached().deepEquals(before));
    // Just under the cap is an answer like any other.
    setReply(answer("0.1", std::string(60000, 'x')));
    EXPECT_EQ(checkOnce(u"1.4.0").current, 1);
    EXPECT_FALSE(cached().deepEquals(before));
}

TEST(VersionCompare, PartByPartAsNumbers) {
    struct Case {
        const char16_t* app;
        const char16_t* required;
        bool current;
    };
    const Case cases[] = {
        {u"1.6.0", u"1.5", true},      {u"1.2.9", u"1.2.10", false}, {u"1.3.0", u"1.10.0", false},
        {u"1.4.0", u"1.5", false},     {u"1.5.0", u"1.5", true},     {u"1.5", u"1.5.0", true},
        {u"1.5", u"1.5.1", false},     {u"2.0", u"1.99.99", true},   {u"10.0.0", u"9.9.9", true},
        {u"1.0.0", u"", true},         {u"1.0.0", u"abc", true},     {u"1.0.0", u"1.x", true},
        {u"1.0.0", u"Infinity", true}, {u"0.9", u" 1.0 ", false},    {u"1.4.0", u"1.4.0.1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionController::isCurrent(c.app, c.required), c.current)
            << platform::toUtf8(c.app) << " against " << platform::toUtf8(c.required);
}

TEST(VersionMessage, FirstIdGetsTheAppId) {
    EXPECT_EQ(VersionController::messageWithAppId(u"Update ID here, ID there", u"a.b"),
              u"Update ID (a.b) here, ID there");
    EXPECT_EQ(VersionController::messageWithAppId(u"Please update", u"a.b"), u"Please update");
}

TEST_F(VersionCheck, AnOldVersionStopsTheApp) {
    setReply(answer("1.5.0", "Update ID now"));
    startApp();
    ASSERT_TRUE(stepUntil([] { return !AlertBox::recorded().empty(); }));
    EXPECT_EQ(lastBody, R"({"AppId":"org.sample.app"})");
    EXPECT_EQ(AlertBox::recorded().back(), u"Update ID (org.sample.app) now");
    EXPECT_EQ(covered, 1);
    EXPECT_EQ(played, 0);

    // The store page after 3000 ms of the virtual clock, and on every click.
    EXPECT_TRUE(UrlOpener::recorded().empty());
    platform::Clock::advance(2999);
    platform::timers::runDue();
    EXPECT_TRUE(UrlOpener::recorded().empty());
    platform::Clock::advance(1);
    platform::timers::runDue();
    ASSERT_EQ(UrlOpener::recorded().size(), 1u);
    EXPECT_EQ(UrlOpener::recorded()[0], u"https://store.example/app");
    click();
    EXPECT_EQ(UrlOpener::recorded().size(), 2u);

    // An activation while the app was active all along (the desktop's first window focus) asks
    // nothing; every return to the app asks again, and the old answer covers the app once more,
    // with one click handler.
    {
        platform::TraceCapture sent;
        platform::Application::instance().activate();  // the request would go out within the notice
        EXPECT_FALSE(sent.contains("Load this : "));
    }
    comeBack();
    ASSERT_TRUE(stepUntil([] { return AlertBox::recorded().size() == 2; }));
    EXPECT_EQ(requestCount(), 2);
    EXPECT_EQ(covered, 2);
    UrlOpener::clearRecorded();
    click();
    EXPECT_EQ(UrlOpener::recorded().size(), 1u);

    // Updated on the server side: the next activation finds the app current. The click opens
    // nothing more, the store page still due is dropped, and the intro plays on.
    setReply(answer("1.4"));
    comeBack();
    ASSERT_TRUE(stepUntil([&] { return played == 1; }));
    UrlOpener::clearRecorded();
    click();
    platform::Clock::advance(5000);
    platform::timers::runDue();
    EXPECT_TRUE(UrlOpener::recorded().empty());
    EXPECT_EQ(covered, 2);
}

TEST_F(VersionCheck, AnOldAnswerStoredEarlierStopsTheAppOffline) {
    setReply(answer("3.0", "Update"));
    startApp();
    ASSERT_TRUE(stepUntil([] { return !AlertBox::recorded().empty(); }));

    restart();
    covered = 0;
    stopServer();
    startApp();
    ASSERT_TRUE(stepUntil([] { return !AlertBox::recorded().empty(); }));
    EXPECT_EQ(covered, 1);
    platform::Clock::advance(3000);
    platform::timers::runDue();
    EXPECT_EQ(UrlOpener::recorded().size(), 1u);
}

TEST_F(VersionCheck, ACurrentAnswerPlaysTheIntroOnlyWhileItCoversTheApp) {
    setReply(answer("1.0"));
    startApp();
    ASSERT_TRUE(stepUntil([&] { return played == 1; }));
    // A page is shown: a re-check changes nothing on screen.
    introShown = false;
    platform::TraceCapture log;
    comeBack();
    ASSERT_TRUE(stepUntil([&] { return log.contains("*** The versions are ok ***"); }));
    EXPECT_EQ(played, 1);
    EXPECT_EQ(covered, 0);
    EXPECT_TRUE(AlertBox::recorded().empty());
}

TEST_F(VersionCheck, StoreAddressesFollowThePlatformAndTheAllowList) {
    platform::PlatformInfo::setKind(platform::PlatformKind::IOS);
    setReply(answer("9", "Update", "https://store.example/app", "itms-apps://apps.example/id1"));
    startApp();
    ASSERT_TRUE(stepUntil([] { return !AlertBox::recorded().empty(); }));
    platform::Clock::advance(3000);
    platform::timers::runDue();
    ASSERT_EQ(UrlOpener::recorded().size(), 1u);
    EXPECT_EQ(UrlOpener::recorded()[0], u"itms-apps://apps.example/id1");

}

// A store address that is not https or a store link makes the answer unusable, fresh or stored:
// one line, the app counts as current, nothing is opened and nothing is stored.
TEST_F(VersionCheck, AnAnswerNamingAnotherKindOfAddressIsNotUsed) {
    const std::string local = (root / "local.pdf").string();
    std::ofstream(local) << "%PDF-1.4";
    platform::PlatformInfo::setKind(platform::PlatformKind::Android);
    for (const std::string& address : std::vector<std::string>{"file://" + local, " file://" + local,
                                                                "javascript:alert(document.cookie)",
                                                                "http://store.example/app", "https://"}) {
        SCOPED_TRACE(address);
        restart();
        played = 0;
        platform::TraceCapture log;
        // Either platform's address spoils the answer.
        setReply(answer("9", "Update", "https://store.example/app", address));
        startApp();
        ASSERT_TRUE(stepUntil([&] { return played == 1; }));
        setReply(answer("9", "Update", address));
        comeBack();
        ASSERT_TRUE(stepUntil([&] { return played == 2; }));
        platform::Clock::advance(3000);
        platform::timers::runDue();
        click();
        EXPECT_TRUE(AlertBox::recorded().empty());
        EXPECT_TRUE(UrlOpener::recorded().empty());
        EXPECT_TRUE(cached().isUndefined());
        EXPECT_TRUE(log.contains("The version answer names a store address that is not https or a store link; it is "
                                 "neither used nor stored"));
    }

    // One stored by an earlier build: offline it counts as unreadable.
    restart();
    played = 0;
    {
        auto store = platform::PersistentObject::getLocal(VersionController::cacheName, String(u"/"));
        store->data[u"version" + endpoint] = platform::S(answer("9", "Update", "file://" + local));
        store->flush();
    }
    restart();
    stopServer();
    platform::TraceCapture log;
    startApp();
    ASSERT_TRUE(stepUntil([&] { return played == 1; }));
    platform::Clock::advance(3000);
    platform::timers::runDue();
    EXPECT_TRUE(AlertBox::recorded().empty());
    EXPECT_TRUE(UrlOpener::recorded().empty());
    EXPECT_TRUE(log.contains("The stored version answer names a store address that is not https or a store link"));
}

TEST_F(VersionCheck, HostileMessagesAreShownAsPlainText) {
    // The XML carries markup, quotes, percent escapes and script as text.
    setReply(answer("9", "&lt;script&gt;alert(\"ID\")&lt;/script&gt; %s %n %% \\ '\"); x(); //"));
    startApp();
    ASSERT_TRUE(stepUntil([] { return !AlertBox::recorded().empty(); }));
    EXPECT_EQ(AlertBox::recorded().back(),
              u"<script>alert(\"ID (org.sample.app)\")</script> %s %n %% \\ '\"); x(); //");
}

TEST_F(VersionCheck, ThePlaceholderIdIsPointedOut) {
    useDescriptor("test", "1.0");
    setReply(answer("1.0"));
    startApp();
    ASSERT_TRUE(stepUntil([&] { return played == 1; }));
    ASSERT_EQ(AlertBox::recorded().size(), 1u);
    EXPECT_NE(AlertBox::recorded()[0].find(u"\"test\""), String::npos);
}
