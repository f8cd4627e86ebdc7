// The share sheet wrapper: the desktop path (no extension), the shared text with the app's
// name and store links, and the calls it makes on a share extension double.
#include "app/nativeClasses/Sharing.h"
#include "ServicesTestEnv.h"
#include "platform/core/Trace.h"
#include "platform/display/BitmapData.h"

using nativeClasses::ShareNotice;
using nativeClasses::Sharing;
using platform::NativeExtension;
using platform::NativeExtensions;
using platform::String;
using platform::Value;
using platform::ValueArray;

namespace {

class SharingTest : public ServicesEnvTest {
  protected:
    void SetUp() override {
        ServicesEnvTest::SetUp();
        // The name and the links expected below come from this descriptor: the id org.sample.app
        // appears in the Android store links as air.org.sample.app.
        useAppId("org.sample.app", "Sample App");
    }
    // Store links as earlier probes left them.
    static void knownLinks(bool ios, bool play, bool cafe, bool myket) {
        auto& d = platform::PersistentObject::getLocal(u"myIdCode", String(u"/"))->data;
        if (ios) d[u"id"] = 42;
        // False still counts as a known link: the entry being there is what matters, and its value
        // tells whether the plain id (false) or the corrected id (true) is used.
        if (play) d[u"playStoreid"] = false;
        if (cafe) d[u"cafeid3"] = true;
        if (myket) d[u"myketid3"] = true;
    }
    // The share extension's class objects, answering as a supporting device does.
    void installExtension(bool supports = true) {
        share = std::make_shared<NativeExtension>();
        share->defineValue(u"isSupported", supports);
        share->defineValue(u"share", Value());
        share->defineValue(u"showOpenIn", Value());
        application = std::make_shared<NativeExtension>();
        application->define(u"isInstalled", [](const ValueArray& a) {
            return Value(a.at(0).get(u"packageName").toString() == u"com.installed");
        });
        application->defineValue(u"launch", Value());
        application->defineValue(u"startActivity", Value(u"started"));
        auto options = std::make_shared<NativeExtension>();
        // Differs from Android's own android.intent.action.MAIN, so a launch request carrying this
        // value shows that it was read from this object.
        options->defineValue(u"ACTION_MAIN", Value(u"nexaro.action.MAIN"));
        NativeExtensions::add(Sharing::shareClass, share);
        NativeExtensions::add(Sharing::applicationClass, application);
        NativeExtensions::add(Sharing::applicationOptionsClass, options);
        // These classes only have to be found by name; the tests call nothing on them, so empty
        // doubles are enough.
        for (const char16_t* name : {Sharing::shareOptionsClass, Sharing::shareEventClass,
                                     Sharing::intentClass, Sharing::applicationEventClass})
            NativeExtensions::add(name, std::make_shared<NativeExtension>());
    }
    // Picks the argument lists of one method out of the double's call log, in the log's order. An
    // empty result means the method was not called.
    std::vector<ValueArray> calls(const std::shared_ptr<NativeExtension>& ext, const char16_t* name) {
        std::vector<ValueArray> out;
        for (const auto& [n, args] : ext->callLog())
            if (n == name) out.push_back(args);
        return out;
    }

    // Kept here as well as in NativeExtensions, so that a test can read the call logs and dispatch
    // events. Both are null until installExtension() runs.
    std::shared_ptr<NativeExtension> share, application;
};

TEST_F(SharingTest, OnTheDesktopEveryOperationLogsAndDoesNothing) {
    platform::TraceCapture log;
    Sharing sharing;
    sharing.setUp();
    EXPECT_TRUE(log.contains("Store probes are switched off")) << "set-up starts the store probes";
    EXPECT_TRUE(log.contains("list com.nexaro.ane.share and com.nexaro.ane.core as extensionID elements"));
    EXPECT_FALSE(sharing.isSupports());
    EXPECT_FALSE(sharing.isNativeLoaded());

    sharing.shareText(u"Look", u"Download");
    EXPECT_TRUE(log.contains("Sharing is not supported on this device"));
    EXPECT_EQ(sharing.openFile("/tmp/a.pdf"), u"Open file not support");
    sharing.openApp(u"com.installed");
    // The next check compares the complete list of lines, so everything logged by the calls above
    // has to go first.
    log.clear();
    EXPECT_FALSE(sharing.openIntent(u"android.intent.action.VIEW").toBoolean());
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "********************\nopenIntent Error!!!\n You should call the setUp method first"});
}

TEST_F(SharingTest, SharedTextCarriesTheNameAndTheStoreLinksFound) {
    // setUp() is not called: the shared text is built from the descriptor and the stored entries
    // and needs no extension.
    Sharing sharing;
    const String market = u"https://play.google.com/store/apps/details?id=air.org.sample.app";
    struct Case {
        const char* what;
        bool ios, play, cafe, myket;
        String label;
        String expected;
    } cases[] = {
        {"no link yet, no label", false, false, false, false, u"", u"Look\n\nSample App\n\n"},
        {"only Myket", false, false, false, true, u"Get it",
         u"Look\n\nSample App\nGet it\nمایکت: https://myket.ir/app/air.org.sample.app"},
        {"every store", true, true, true, true, u"Get it",
         u"Look\n\nSample App\nGet it\nApple Store: https://apps.apple.com/app/id42\n\nAndroid Play Store: " +
             market +
             u"\n\nکافه بازار: https://cafebazaar.ir/app/air.org.sample.app\n\nمایکت: "
             u"https://myket.ir/app/air.org.sample.app"},
        {"no Myket", true, false, true, false, u"",
         u"Look\n\nSample App\n\nApple Store: https://apps.apple.com/app/id42\n\nکافه بازار: "
         u"https://cafebazaar.ir/app/air.org.sample.app\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters. restart() drops cached values but keeps the stored entries, clear()
        // then removes those, and knownLinks() writes this case's own. Without the clear, the
        // Myket link of the second and third cases would still appear in "no Myket".
        restart();
        platform::PersistentObject::getLocal(u"myIdCode", String(u"/"))->clear();
        knownLinks(c.ios, c.play, c.cafe, c.myket);
        // The text is the message, a blank line, the app name, the label on a line of its own and
        // then the links. An empty label leaves its line empty. The Apple, Play and Cafe Bazaar
        // links end in a blank line and the Myket link, which comes last, does not, so "no Myket"
        // ends in two newlines.
        EXPECT_EQ(sharing.sharedText(u"Look", c.label), c.expected);
    }

    // The links of the last case are still stored, so their absence below comes from this switch.
    // The app name goes with them.
    sharing.addStoreMarket(false);
    EXPECT_EQ(sharing.sharedText(u"Look", u"Get it"), u"Look\n\nGet it");
}

TEST_F(SharingTest, ASupportingExtensionGetsTheSheetRequests) {
    installExtension();
    knownLinks(false, false, false, true);
    Sharing sharing;
    sharing.setUp();
    EXPECT_TRUE(sharing.isSupports());
    EXPECT_TRUE(sharing.isNativeLoaded());

    platform::TraceCapture log;
    sharing.shareText(u"Look", u"", platform::BitmapData::create(2, 2));
    auto shared = calls(share, u"share");
    ASSERT_EQ(shared.size(), 1u);
    // Compares with sharedText() itself, so this covers only the handing over; the wording is
    // covered by the test above.
    EXPECT_EQ(shared[0].at(0).toString(), sharing.sharedText(u"Look", u""));
    EXPECT_TRUE(platform::startsWith(shared[0].at(1).toString(), u"data:image/png;base64,"));
    EXPECT_EQ(shared[0].at(2).toString(), u"");
    EXPECT_EQ(shared[0].at(3).get(u"title").toString(), u"Share with ...");
    EXPECT_TRUE(shared[0].at(3).get(u"showOpenIn").toBoolean());
    EXPECT_TRUE(log.contains("Shared text : Look"));

    // Results are only logged.
    share->dispatchEvent(ShareNotice(ShareNotice::CANCELLED, u"mail", u"user closed it"));
    EXPECT_TRUE(log.contains("share:cancelled::mail::user closed it"));

    EXPECT_EQ(sharing.openFile("/tmp/report.pdf"), u"Open done");
    EXPECT_EQ(sharing.openFile("/tmp/report.pdf", u"گزارش.pdf"), u"Open done");
    auto opened = calls(share, u"showOpenIn");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].at(0).toString(), u"/tmp/report.pdf");
    EXPECT_EQ(opened[0].at(1).toString(), u"report.pdf") << "an empty name offers the file's own";
    EXPECT_EQ(opened[1].at(1).toString(), u"گزارش.pdf");
    EXPECT_EQ(opened[0].at(2).get(u"title").toString(), u"Open with ...");
}

TEST_F(SharingTest, AnExtensionWithoutSupportIsLoadedButNotUsed) {
    // The classes are there but isSupported answers false, so loading and support have to be
    // reported separately.
    installExtension(false);
    Sharing sharing;
    sharing.setUp();
    EXPECT_TRUE(sharing.isNativeLoaded());
    EXPECT_FALSE(sharing.isSupports());
    sharing.shareText(u"Look");
    EXPECT_EQ(sharing.openFile("/tmp/a.pdf"), u"Open file not support");
    EXPECT_TRUE(calls(share, u"share").empty());
    EXPECT_TRUE(calls(share, u"showOpenIn").empty());
}

TEST_F(SharingTest, OnlyInstalledAppsAreLaunched) {
    installExtension();
    Sharing sharing;
    sharing.setUp();
    Value extras(platform::ValueObject{{u"page", u"home"}});
    sharing.openApp(u"com.missing");
    // isInstalled answers true for com.installed alone, so this request stops before launch. The
    // one entry expected below therefore belongs to the second call.
    EXPECT_TRUE(calls(application, u"launch").empty());
    sharing.openApp(u"com.installed", u"text/plain", extras);
    auto launched = calls(application, u"launch");
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].at(0).get(u"packageName").toString(), u"com.installed");
    EXPECT_EQ(launched[0].at(1).get(u"action").toString(), u"nexaro.action.MAIN");
    EXPECT_EQ(launched[0].at(1).get(u"type").toString(), u"text/plain");
    EXPECT_TRUE(launched[0].at(1).get(u"data").same(extras));
}

TEST_F(SharingTest, IntentResultsReachTheirFunctionOnlyWithData) {
    installExtension();
    Sharing sharing;
    sharing.setUp();

    EXPECT_EQ(sharing.openIntent(u"android.settings.SETTINGS").toString(), u"started");
    EXPECT_FALSE(application->hasEventListener(ShareNotice::ACTIVITY_RESULT)) << "no function, no listening";

    std::vector<String> results;
    sharing.openIntent(u"android.media.action.IMAGE_CAPTURE", Value(platform::ValueObject{{u"size", 2}}),
                       [&](const Value& data) { results.push_back(data.toString()); });
    auto started = calls(application, u"startActivity");
    // The settings intent above was logged too, so the camera intent is the second entry, at index
    // 1.
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1].at(0).get(u"action").toString(), u"android.media.action.IMAGE_CAPTURE");
    EXPECT_EQ(started[1].at(0).get(u"extras").get(u"size").toNumber(), 2);

    // A result without data is not passed on and does not end the listening, or the photo/1 event
    // below would be lost.
    application->dispatchEvent(ShareNotice(ShareNotice::ACTIVITY_RESULT));
    EXPECT_TRUE(results.empty());
    application->dispatchEvent(
        ShareNotice(ShareNotice::ACTIVITY_RESULT, {}, {}, Value(u"content://photo/1")));
    application->dispatchEvent(
        ShareNotice(ShareNotice::ACTIVITY_RESULT, {}, {}, Value(u"content://photo/2")));
    // The first result with data is delivered and ends the listening, so photo/2 finds no
    // listener.
    EXPECT_EQ(results, std::vector<String>{u"content://photo/1"});
    EXPECT_FALSE(application->hasEventListener(ShareNotice::ACTIVITY_RESULT));
}

}  // namespace
