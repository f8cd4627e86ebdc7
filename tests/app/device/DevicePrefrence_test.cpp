// Device and application facts: platform tests by the host's kind, tablet class, descriptor
// facts, first run per version, foreground state, the debug window's scale and the device id.
#include <cmath>
#include <regex>

#include "DeviceTestEnv.h"
#include "platform/core/Trace.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/net/FakeHttpTransport.h"

using platform::PlatformInfo;
using platform::PlatformKind;
using platform::String;

namespace {

// DevicePrefrence keeps answers in static state for the length of a run. The base fixture clears
// it before and after each test, so the tests do not depend on their order.
class DevicePrefrenceTest : public DeviceEnvTest {};

// A device kind, the system text it reports, and the answers expected. At most one of the three
// flags is set in a row, and pc is checked against both isItPC and isPC.
struct KindCase {
    PlatformKind kind;
    const char* os;  // nullptr: the text a device of that kind reports
    bool ios, android, pc;
};

TEST_F(DevicePrefrenceTest, PlatformTestsFollowTheKindTheHostReports) {
    const KindCase cases[] = {
        {PlatformKind::Desktop, nullptr, false, false, true},
        // The Linux desktop is the desktop, whatever its system text says.
        {PlatformKind::Desktop, "Linux 6.1.0-18-amd64", false, false, true},
        {PlatformKind::Android, nullptr, false, true, false},
        {PlatformKind::Android, "Linux 5.10.157-android13", false, true, false},
        {PlatformKind::IOS, nullptr, true, false, false},
        {PlatformKind::IOS, "iPhone OS 17.1 iPad13,4", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(PlatformInfo::kindName(c.kind)) + " / " + (c.os ? c.os : "default"));
        // Each row starts from reset facts, so a row with nullptr does not depend on the system
        // text that the row before it set.
        PlatformInfo::reset();
        PlatformInfo::setKind(c.kind);
        if (c.os) PlatformInfo::setOs(platform::S(c.os));
        EXPECT_EQ(DevicePrefrence::isIOS(), c.ios);
        EXPECT_EQ(DevicePrefrence::isAndroid(), c.android);
        EXPECT_EQ(DevicePrefrence::isItPC(), c.pc);
        EXPECT_EQ(DevicePrefrence::isPC(), c.pc);
    }
}

// The search is case-sensitive: "mac os windows" contains both words, but in lower case, so
// neither test accepts it.
TEST_F(DevicePrefrenceTest, WindowsAndMacReadTheSystemTextWithCase) {
    PlatformInfo::setOs(u"Windows 10");
    EXPECT_TRUE(DevicePrefrence::isWindows());
    EXPECT_FALSE(DevicePrefrence::isMac());
    PlatformInfo::setOs(u"Mac OS 14.1");
    EXPECT_TRUE(DevicePrefrence::isMac());
    PlatformInfo::setOs(u"mac os windows");
    EXPECT_FALSE(DevicePrefrence::isMac());
    EXPECT_FALSE(DevicePrefrence::isWindows());
}

// Once itIsNotIOS is called, an iOS device answers false to all three platform tests; it does not
// turn into Android or a desktop. Switching the kind away and back does not undo this.
TEST_F(DevicePrefrenceTest, NotIOSHoldsForTheRestOfTheRun) {
    PlatformInfo::setKind(PlatformKind::IOS);
    DevicePrefrence::itIsNotIOS();
    EXPECT_FALSE(DevicePrefrence::isIOS());
    EXPECT_FALSE(DevicePrefrence::isAndroid());
    EXPECT_FALSE(DevicePrefrence::isItPC());
    PlatformInfo::setKind(PlatformKind::Desktop);
    PlatformInfo::setKind(PlatformKind::IOS);
    EXPECT_FALSE(DevicePrefrence::isIOS());
}

// Screen size in pixels with its density; a side in inches is pixels divided by dpi.
struct ScreenCase {
    double x, y, dpi;
    bool tablet;
};

// The least size is 5 inches wide and 4 high, and both limits count as tablet: 500 / 100 = 5 and
// 400 / 100 = 4 pass, while 490 / 100 = 4.9 or 390 / 100 = 3.9 fails on one side alone.
TEST_F(DevicePrefrenceTest, TabletByScreenSizeInInches) {
    const ScreenCase cases[] = {
        {500, 800, 100, true},     // 5 x 8 inches
        {500, 400, 100, true},     // exactly the least size
        {490, 800, 100, false},    // 4.9 wide
        {800, 390, 100, false},    // 3.9 high
        {1536, 2048, 264, true},   // 5.8 x 7.8 inches
        {1080, 2400, 400, false},  // a phone: 2.7 x 6 inches
        {2048, 1536, 132, true},   // taken as reported, not swapped: 15.5 x 11.6
    };
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "x" + std::to_string(c.y) + " @" + std::to_string(c.dpi));
        // The answer is kept after the first call, so without this reset the first row's result
        // would be returned for the rows after it.
        DevicePrefrence::resetForTests();
        PlatformInfo::setScreen(c.x, c.y, c.dpi);
        EXPECT_EQ(DevicePrefrence::isTablet(), c.tablet);
    }
}

TEST_F(DevicePrefrenceTest, TheTabletAnswerIsKeptForTheRun) {
    PlatformInfo::setScreen(500, 800, 100);
    EXPECT_TRUE(DevicePrefrence::isTablet());
    // The width limit changes and the screen shrinks to 100 / 100 = 1 inch each way, which is far
    // below the least size, yet the first answer stands.
    DevicePrefrence::tabletMinimomWidth = 10;
    PlatformInfo::setScreen(100, 100, 100);
    EXPECT_TRUE(DevicePrefrence::isTablet());
}

TEST_F(DevicePrefrenceTest, DescriptorFactsAreReadAsXml) {
    // Blanks around the value still count; a commented-out line counts for nothing.
    useDescriptor("2.3.1", " true ", "<!-- <aspectRatio>portrait</aspectRatio> -->");
    EXPECT_TRUE(DevicePrefrence::isFullScreen());
    // The word portrait is in the descriptor, but inside an XML comment. With no aspect ratio in
    // effect, neither portrait nor landscape holds, so the two are not opposites of each other.
    EXPECT_FALSE(DevicePrefrence::isPortrait());
    EXPECT_FALSE(DevicePrefrence::isLandScape());
    EXPECT_EQ(DevicePrefrence::appName(), u"Sample App");
    EXPECT_EQ(DevicePrefrence::appVersion(), u"2.3.1");
    EXPECT_EQ(DevicePrefrence::appID(), u"org.sample.my-app");
    // The short name is the part of the application id after its last dot: "org.sample.my-app"
    // gives "my-app".
    EXPECT_EQ(DevicePrefrence::appIDName(), u"my-app");

    // Clears what was kept from the first descriptor, so the checks below answer from the second
    // one.
    DevicePrefrence::resetForTests();
    useDescriptor("2.3.1", "false", "<aspectRatio>landscape</aspectRatio>");
    EXPECT_FALSE(DevicePrefrence::isFullScreen());
    EXPECT_TRUE(DevicePrefrence::isLandScape());
    EXPECT_FALSE(DevicePrefrence::isPortrait());
}

// Sets no descriptor of its own. The name and version are just checked for being present, so
// changing either does not break the test.
TEST_F(DevicePrefrenceTest, TheShippedDescriptorIsPortraitAndFullScreen) {
    EXPECT_TRUE(DevicePrefrence::isPortrait());
    EXPECT_TRUE(DevicePrefrence::isFullScreen());
    EXPECT_FALSE(DevicePrefrence::appName().empty());
    EXPECT_FALSE(DevicePrefrence::appVersion().empty());
}

TEST_F(DevicePrefrenceTest, FirstRunIsPerVersion) {
    useDescriptor("1.0.0");
    EXPECT_TRUE(DevicePrefrence::isFirstRun());
    // restart() writes the open objects and empties the caches but leaves the descriptor alone, so
    // the next call meets the same version with one run already recorded.
    restart();
    EXPECT_FALSE(DevicePrefrence::isFirstRun());
    restart();
    // A new version runs for the first time even though an earlier one ran before.
    useDescriptor("1.1.0");
    EXPECT_TRUE(DevicePrefrence::isFirstRun());
    restart();
    EXPECT_FALSE(DevicePrefrence::isFirstRun());
}

TEST_F(DevicePrefrenceTest, ForegroundStateFollowsActivation) {
    // The application counts as active even before setUp has run and before an activation has been
    // seen.
    EXPECT_TRUE(DevicePrefrence::isApplicationActive());
    DevicePrefrence::setUp();
    auto& app = platform::Application::instance();
    app.deactivate();
    EXPECT_FALSE(DevicePrefrence::isApplicationActive());
    app.activate();
    EXPECT_TRUE(DevicePrefrence::isApplicationActive());
}

// The text is a platform word, a blank, then numbers separated by commas; the result is the first
// number, so "AND 50,1,2,3" gives 50. A first part that is not a number gives 0. Text without the
// platform word gives infinity and a log entry.
TEST_F(DevicePrefrenceTest, RuntimeMajorVersion) {
    PlatformInfo::setRuntimeVersion(u"AND 50,1,2,3");
    EXPECT_EQ(DevicePrefrence::runtimeVersion(), 50);
    PlatformInfo::setRuntimeVersion(u"IOS x,1");
    EXPECT_EQ(DevicePrefrence::runtimeVersion(), 0);
    platform::TraceCapture log;
    PlatformInfo::setRuntimeVersion(u"50,1");
    EXPECT_TRUE(std::isinf(DevicePrefrence::runtimeVersion()));
    EXPECT_TRUE(log.contains("runtime version"));
}

// No debugger is set here, so the factor stays 1 for all three kinds even after setUp and an
// activation, the two steps that bring about the fitting in a debug run.
TEST_F(DevicePrefrenceTest, StageScaleFactorIsOneOutsideADesktopDebugRun) {
    platform::HeadlessHost host(400, 600, 800, 1200);
    for (auto kind : {PlatformKind::Android, PlatformKind::IOS, PlatformKind::Desktop}) {
        DevicePrefrence::resetForTests();
        PlatformInfo::setKind(kind);
        DevicePrefrence::setUp();
        platform::Application::instance().activate();
        EXPECT_EQ(DevicePrefrence::StageScaleFactor(), 1);
    }
}

TEST_F(DevicePrefrenceTest, TheDesktopDebugWindowIsFittedIntoTheScreenAndItsScaleFollowsIt) {
    // This flag is what sets the test apart from the one before it: the kind is the desktop in
    // both, but the fitting belongs to debug runs.
    PlatformInfo::setDebugger(true);
    platform::HeadlessHost host(400, 600, 1000, 1600);
    host.stage().fullScreenWidth = 1280;
    host.stage().fullScreenHeight = 1024;
    DevicePrefrence::setUp();
    DevicePrefrence::setUp();                           // waits once
    EXPECT_EQ(DevicePrefrence::StageScaleFactor(), 1);  // before the first activation
    platform::Application::instance().activate();
    // 1024 - 200 = 824 of 1600 high: the window keeps its shape at 0.515.
    EXPECT_EQ(host.stage().surfaceWidth(), 515);
    EXPECT_EQ(host.stage().surfaceHeight(), 824);
    EXPECT_DOUBLE_EQ(DevicePrefrence::StageScaleFactor(), 0.515);
    // The factor is taken from the current surface against the starting one, not remembered from
    // the fitting: 1030 / 1000 and 1648 / 1600 are both 1.03.
    host.setSurfaceSize(1030, 1648);
    EXPECT_DOUBLE_EQ(DevicePrefrence::StageScaleFactor(), 1.03);
    // Only the first activation fits the window.
    platform::Application::instance().activate();
    // Fitting again would have brought the height of 1648 back down to 824 and the width to 515.
    EXPECT_EQ(host.stage().surfaceWidth(), 1030);
}

// Without the device extension an id of 32 lower-case hex digits is generated, logged as such and
// stored. Later calls and later runs return that same id.
TEST_F(DevicePrefrenceTest, TheDeviceIdIsStoredOnceAndKept) {
    platform::TraceCapture log;
    String id = DevicePrefrence::DeviceUniqueId();
    EXPECT_TRUE(std::regex_match(platform::toUtf8(id), std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(DevicePrefrence::DeviceUniqueId(), id);
    EXPECT_TRUE(log.contains("device-id extension"));
    // The item: a 16-bit big-endian byte count, then the UTF-8 text.
    auto item = items->getItem(u"uniqueId");
    ASSERT_TRUE(item);
    // 2 bytes of length and 32 of text make 34; the length is 0 * 256 + 32.
    ASSERT_EQ(item->size(), 34u);
    EXPECT_EQ((*item)[0], 0);
    EXPECT_EQ((*item)[1], 32);
    EXPECT_EQ(platform::fromUtf8(std::string(item->begin() + 2, item->end())), id);

    // The restart drops the answer kept in memory, so the id that comes back must have been read
    // from the item store.
    restart();
    EXPECT_EQ(DevicePrefrence::DeviceUniqueId(), id);

    // The store is emptied before the new run begins, so neither it nor the kept answer can supply
    // the old id. The device facts are unchanged, yet the new id differs.
    items->reset();
    restart();
    String fresh = DevicePrefrence::DeviceUniqueId();
    EXPECT_NE(fresh, id);
    EXPECT_EQ(fresh.size(), 32u);
}

TEST_F(DevicePrefrenceTest, ADamagedIdItemIsReplaced) {
    const uint8_t damaged[] = {0, 40, 'a', 'b'};  // says 40 bytes, holds 2
    items->setItem(u"uniqueId", damaged);
    platform::TraceCapture log;
    String id = DevicePrefrence::DeviceUniqueId();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_TRUE(log.contains("damaged"));
    // A second run shows that the replacement was written over the damaged item, and not just
    // returned once.
    restart();
    EXPECT_EQ(DevicePrefrence::DeviceUniqueId(), id);
}

// Covers three states in turn: no extension, one with a vendor id, and one whose vendor id is
// empty. Without an extension the name falls back to the system text and the version to the
// runtime version, while the model becomes a message saying that the extension is missing.
TEST_F(DevicePrefrenceTest, TheExtensionsVendorIdAndFactsServeWhenPresent) {
    EXPECT_NE(DevicePrefrence::getDeviceModel().find(u"extension is missing"), String::npos);
    EXPECT_EQ(DevicePrefrence::getDeviceName(), PlatformInfo::os());
    EXPECT_EQ(DevicePrefrence::getDeviceVersion(), PlatformInfo::runtimeVersion());

    auto ext = std::make_shared<platform::NativeExtension>();
    ext->defineValue(u"identifierForVendor", platform::Value(u"VENDOR-1234"));
    ext->defineValue(u"model", platform::Value(u"iPhone14,5"));
    ext->defineValue(u"systemName", platform::Value(u"iOS"));
    ext->defineValue(u"systemVersion", platform::Value(u"17.1"));
    platform::NativeExtensions::add(DevicePrefrence::deviceUtilitiesClass, ext);
    EXPECT_EQ(DevicePrefrence::DeviceUniqueId(), u"VENDOR-1234");
    // A vendor id is used directly and leaves no item in the store.
    EXPECT_FALSE(items->getItem(u"uniqueId"));
    EXPECT_EQ(DevicePrefrence::getDeviceModel(), u"iPhone14,5");
    EXPECT_EQ(DevicePrefrence::getDeviceName(), u"iOS");
    EXPECT_EQ(DevicePrefrence::getDeviceVersion(), u"17.1");

    // An extension without a vendor id leaves the stored id in charge.
    platform::NativeExtensions::clear();
    auto empty = std::make_shared<platform::NativeExtension>();
    empty->defineValue(u"identifierForVendor", platform::Value(u""));
    platform::NativeExtensions::add(DevicePrefrence::deviceUtilitiesClass, empty);
    // The vendor id has already been given out in this run, so a new run is needed before the
    // empty one can take effect. An empty text counts as no vendor id, and a stored id is made
    // instead.
    restart();
    EXPECT_EQ(DevicePrefrence::DeviceUniqueId().size(), 32u);
    EXPECT_TRUE(items->getItem(u"uniqueId"));
}

TEST_F(DevicePrefrenceTest, OnlineCheck) {
    auto net = platform::FakeHttpTransport::install();
    DevicePrefrence::onlineCheckURL = u"http://127.0.0.1/ping";
    net->respond(u"http://127.0.0.1/ping", platform::FakeHttpReply::text(u"pong"));
    int yes = 0, no = 0;
    DevicePrefrence::isApplicationOnline([&] { ++yes; }, [&] { ++no; });
    // The answer comes through the frame loop and not from the call itself, so a few frames must
    // run before the counters are read.
    platform::FrameLoop::instance().run(3);
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(no, 0);

    // The same address now answers as offline. The counters are not reset, so yes staying at 1
    // shows that the second check called just the failure callback.
    net->respond(u"http://127.0.0.1/ping", platform::FakeHttpReply::offline());
    DevicePrefrence::isApplicationOnline([&] { ++yes; }, [&] { ++no; });
    platform::FrameLoop::instance().run(3);
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(no, 1);
    // The transport and the address are static and were changed by this test, so it puts both
    // back. The checks above use EXPECT, which lets the test go on after a failure and still reach
    // these lines.
    platform::HttpRequest::resetTransport();
    DevicePrefrence::onlineCheckURL = u"https://www.wikipedia.org/";
}

}  // namespace
