/*
 * Answers questions about the platform, screen, app descriptor, run history and device identity,
 * and keeps several of the answers in one shared State. Activation tracking and the fitting of the
 * debug window begin with setUp, which isFirstRun calls by itself. On a desktop debug run the next
 * activation reaches DetectApplicationSizes, which records the window size that StageScaleFactor
 * later divides by. DeviceUniqueId prefers the vendor's id and falls back to a random one kept in
 * the secure store.
 */
#include "app/DevicePrefrence.h"

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "app/dataManager/GlobalStorage.h"
#include "platform/codec/Digest.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/core/Value.h"
#include "platform/display/Stage.h"
#include "platform/net/HttpRequest.h"
#include "platform/storage/SecureStore.h"
#include "platform/system/Application.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/NativeExtensions.h"
#include "platform/system/PlatformInfo.h"
#include "platform/system/Timer.h"

using dataManager::GlobalStorage;
using platform::Application;
using platform::PlatformInfo;
using platform::String;
using platform::StringView;
using platform::Value;

namespace {

// The value -1 and the empty optionals mean "not asked yet", which keeps that case apart from an
// answer of 0, false or an empty text.
struct State {
    int32_t bigScreen = -1;
    bool fake_not_ios = false;
    // After setUp, 1 means that this app version has run before.
    int32_t lastStatus = -1;
    bool _isApplicationActive = true;
    std::optional<platform::ApplicationDescriptor> cashedApplicationDescriptor;
    std::optional<String> cahsedAppName;
    std::optional<bool> fullScreen;  // asked by the screen-size poll every 30 ms
    double windowWidth0 = 0, windowHieght0 = 0;
    std::weak_ptr<platform::Stage> windowStage;  // kept at the first activation of a desktop debug run
    // Once DeviceUniqueId has run, both are set and one of them is empty: uniqueId holds a vendor
    // id, createdKeyIs a stored or fresh random one.
    std::optional<String> uniqueId;
    std::optional<String> createdKeyIs;
    platform::ListenerHandle activated, deactivated, detectSizes;
    // Owns the running requests. Their listeners hold weak pointers, so without this set a request
    // would die when isApplicationOnline returns.
    std::set<std::shared_ptr<platform::HttpRequest>> onlineChecks;
};

State& state() {
    static State s;
    return s;
}

bool contains(StringView text, StringView part) {
    return text.find(part) != StringView::npos;
}

const char16_t* const kIdItem = u"uniqueId";

// The item holds a 16-bit big-endian byte count and that many bytes of UTF-8.
std::optional<String> readIdItem(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 2) return std::nullopt;
    size_t length = (size_t(bytes[0]) << 8) | bytes[1];
    if (length == 0 || bytes.size() < 2 + length) return std::nullopt;
    return platform::fromUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data() + 2), length));
}

// Counterpart of readIdItem. The two count bytes reach up to 65535; an id from newDeviceId has 32
// characters and is stored as 00 20 followed by the text.
std::vector<uint8_t> idItem(const String& id) {
    std::string utf8 = platform::toUtf8(id);
    std::vector<uint8_t> out{uint8_t(utf8.size() >> 8), uint8_t(utf8.size() & 0xFF)};
    out.insert(out.end(), utf8.begin(), utf8.end());
    return out;
}

// Hashes the text of a random number between 0 and 1 into 32 hex digits. Two calls give unrelated
// ids, so the caller has to store the result to keep it.
String newDeviceId() {
    std::random_device rd;
    // Two 32-bit draws fill the 64-bit seed, one in the upper half and one in the lower.
    std::mt19937_64 gen((uint64_t(rd()) << 32) ^ rd());
    double r = std::uniform_real_distribution<double>(0, 1)(gen);
    return platform::codec::md5Hex(StringView(platform::number::toString(r)));
}

std::optional<String> vendorId() {
    auto ext = platform::NativeExtensions::find(DevicePrefrence::deviceUtilitiesClass);
    if (!ext) return std::nullopt;
    try {
        Value v = ext->call(u"identifierForVendor");
        // An empty text counts as no id. DeviceUniqueId relies on that, since an empty uniqueId
        // tells it to use the stored one.
        if (v.isString() && !v.asString().empty()) return v.asString();
    } catch (...) {
        // An extension without the call serves as no extension.
    }
    return std::nullopt;
}

// A missing extension, a failed call and a value that is no text all give nullopt, and the callers
// then supply their own fallback. Unlike in vendorId, an empty text is passed on as an answer.
std::optional<String> extensionText(const char16_t* call) {
    auto ext = platform::NativeExtensions::find(DevicePrefrence::deviceUtilitiesClass);
    if (!ext) return std::nullopt;
    try {
        Value v = ext->call(call);
        if (v.isString()) return v.asString();
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace

// ---- platform

bool DevicePrefrence::isIOS() {
    // The override from itIsNotIOS works through this method; code that asks PlatformInfo directly
    // still sees the real platform.
    return !state().fake_not_ios && PlatformInfo::isIOS();
}
bool DevicePrefrence::isAndroid() {
    return PlatformInfo::isAndroid();
}
bool DevicePrefrence::isItPC() {
    return PlatformInfo::isDesktop();
}
bool DevicePrefrence::isPC() {
    return isItPC();
}
bool DevicePrefrence::isWindows() {
    return contains(PlatformInfo::os(), u"Windows");
}
bool DevicePrefrence::isMac() {
    return contains(PlatformInfo::os(), u"Mac");
}
void DevicePrefrence::itIsNotIOS() {
    state().fake_not_ios = true;
}

// Compares the screen in inches with both limits, and falling short of one makes it a phone. With
// limits 5 and 4, 2048 x 1536 at 264 dpi is about 7.8 x 5.8 inches and a tablet, while 1920 x 1080
// at 400 dpi is 4.8 x 2.7 and is not. The answer is kept, so changing the limits later has no
// effect.
bool DevicePrefrence::isTablet() {
    auto& s = state();
    if (s.bigScreen == -1) {
        double dpi = PlatformInfo::screenDPI();
        double inchesWide = PlatformInfo::screenResolutionX() / dpi;
        double inchesHigh = PlatformInfo::screenResolutionY() / dpi;
        s.bigScreen = (inchesWide < tabletMinimomWidth || inchesHigh < tabletMinimomHeight) ? 0 : 1;
    }
    return s.bigScreen == 1;
}

bool DevicePrefrence::isDebuggingMode() {
    return PlatformInfo::isDebugger();
}

// Takes the number between the first space and the following comma: "WIN 32,0,0,1" gives 32. A
// text without a space gives infinity, which passes a test for a minimum version.
double DevicePrefrence::runtimeVersion() {
    String text = PlatformInfo::runtimeVersion();
    auto parts = platform::split(text, u" ");
    if (parts.size() < 2) {
        platform::trace(u"DevicePrefrence: the runtime version \"" + text + u"\" has no version part");
        return std::numeric_limits<double>::infinity();
    }
    String major = platform::split(parts[1], u",")[0];
    return platform::number::toUint32(platform::number::toNumber(major));
}

void DevicePrefrence::systemIdleMode(bool KeepAwake) {
    Application::instance().keepAwake = KeepAwake;
}

// ---- descriptor and identity

const platform::ApplicationDescriptor& DevicePrefrence::appDescriptor() {
    auto& s = state();
    if (!s.cashedApplicationDescriptor)
        s.cashedApplicationDescriptor = platform::ApplicationDescriptor::current();
    return *s.cashedApplicationDescriptor;
}

String DevicePrefrence::appID() {
    return PlatformInfo::applicationId();
}

// "com.example.reader" gives "reader", and an id without a dot is returned whole.
String DevicePrefrence::appIDName() {
    String id = appID();
    size_t dot = id.rfind(u'.');
    return dot == String::npos ? id : id.substr(dot + 1);
}

String DevicePrefrence::appName() {
    auto& s = state();
    if (!s.cahsedAppName) s.cahsedAppName = appDescriptor().name;
    return *s.cahsedAppName;
}

String DevicePrefrence::appVersion() {
    return platform::ApplicationDescriptor::current().versionNumber;
}

String DevicePrefrence::publisherID() {
    return PlatformInfo::publisherId();
}

// The descriptor is read as XML: comments count for nothing and values are trimmed.
bool DevicePrefrence::isPortrait() {
    return appDescriptor().text("initialWindow/aspectRatio") == u"portrait";
}
bool DevicePrefrence::isLandScape() {
    return appDescriptor().text("initialWindow/aspectRatio") == u"landscape";
}
bool DevicePrefrence::isFullScreen() {
    auto& s = state();
    if (!s.fullScreen) s.fullScreen = appDescriptor().text("initialWindow/fullScreen") == u"true";
    return *s.fullScreen;
}

// ---- run state

void DevicePrefrence::setUp() {
    auto& s = state();
    if (s.lastStatus == -1) {
        // The version is part of the key, so the first start after an update counts as a first run
        // again.
        String key = u"id_firstApp" + appVersion();
        // Must come before the save below, or the mark just written would be read back and no run
        // would look like the first.
        s.lastStatus = platform::number::toInt32(GlobalStorage::load(key).toNumber());
        GlobalStorage::save(key, Value(1));
        auto& app = Application::instance();
        s.activated = app.addEventListener(platform::Event::ACTIVATE,
                                           [](platform::Event&) { state()._isApplicationActive = true; });
        s.deactivated = app.addEventListener(platform::Event::DEACTIVATE,
                                             [](platform::Event&) { state()._isApplicationActive = false; });
    }
    waitForActivation();
}

void DevicePrefrence::waitForActivation() {
    auto& s = state();
    // A set handle means a listener is already waiting; a second one would overwrite it and could
    // no longer be removed.
    if (s.detectSizes) return;
    // Ahead of the app's other activation listeners.
    s.detectSizes = Application::instance().addEventListener(
        platform::Event::ACTIVATE, [](platform::Event&) { DetectApplicationSizes(); }, false, 100000);
}

// Shrinks the window of a desktop debug run to leave 200 pixels of the screen free in both
// directions, keeping its proportions. A 1920 x 1080 window on a screen of that size has the
// target 1720 x 880, the smaller scale 880 / 1080 = 0.815 wins, and the window becomes 1564 x 880.
void DevicePrefrence::DetectApplicationSizes() {
    auto& s = state();
    Application::instance().removeEventListener(s.detectSizes);
    // Cleared before anything else because waitForActivation does nothing while the handle is set,
    // and the retry below depends on it.
    s.detectSizes = {};
    if (!(isItPC() && isDebuggingMode())) return;
    // The window is the stage's surface.
    auto stage = platform::FrameLoop::instance().stage();
    if (!stage || stage->surfaceWidth() <= 0 || stage->surfaceHeight() <= 0) {
        waitForActivation();
        return;
    }
    double sw = stage->surfaceWidth(), sh = stage->surfaceHeight();
    // The size before shrinking is the reference for StageScaleFactor, so it is recorded ahead of
    // setSurfaceSize.
    s.windowWidth0 = sw;
    s.windowHieght0 = sh;
    s.windowStage = stage;
    // Where no full-screen size is known, the window's own size stands in for the screen.
    double SW = stage->fullScreenWidth > 0 ? stage->fullScreenWidth : sw;
    double SH = stage->fullScreenHeight > 0 ? stage->fullScreenHeight : sh;
    double targetWidth = std::min(sw, SW - 200), targetHeight = std::min(sh, SH - 200);
    double scale = std::min(targetWidth / sw, targetHeight / sh);
    if (!(scale > 0)) return;  // a screen too small to leave a margin: keep the window
    int newWidth = int(std::lround(scale * sw)), newHeight = int(std::lround(scale * sh));
    stage->setSurfaceSize(newWidth, newHeight);
}

// Keeps its answer for the whole run, because setUp reads the mark once and the value written
// afterwards is not loaded again.
bool DevicePrefrence::isFirstRun() {
    setUp();
    return state().lastStatus != 1;
}

bool DevicePrefrence::isApplicationActive() {
    return state()._isApplicationActive;
}

// Gives 1 unless DetectApplicationSizes has recorded a window whose stage still exists. A window
// taken from 1920 x 1080 to 1564 x 880 gives min(0.8146, 0.8148), so the tighter side counts.
double DevicePrefrence::StageScaleFactor() {
    auto& s = state();
    auto stage = s.windowStage.lock();
    if (!stage || !(s.windowWidth0 > 0) || !(s.windowHieght0 > 0)) return 1;
    return std::min(stage->surfaceWidth() / s.windowWidth0, stage->surfaceHeight() / s.windowHieght0);
}

// ---- device

String DevicePrefrence::DeviceUniqueId() {
    auto& s = state();
    // Resolved once per run in the order vendor id, stored id, new id. Later calls use the kept
    // values even if the extension's answer changes.
    if (!s.uniqueId || !s.createdKeyIs) {
        if (auto vendor = vendorId()) {
            s.uniqueId = *vendor;
            s.createdKeyIs = String();
        } else {
            auto& store = platform::SecureStore::current();
            std::optional<String> stored;
            if (auto bytes = store.getItem(kIdItem)) {
                stored = readIdItem(*bytes);
                if (!stored)
                    platform::warn("DevicePrefrence: the stored device id is damaged; a new one is made");
            }
            if (!stored) {
                stored = newDeviceId();
                // A failed write does not stop the call. The new id is used for this run, and the
                // next start finds nothing stored and makes another.
                if (!store.setItem(kIdItem, idItem(*stored)))
                    platform::warn(
                        "DevicePrefrence: the device id could not be stored; it serves this run only");
            }
            s.createdKeyIs = *stored;
            s.uniqueId = String();
        }
    }
    if (!s.uniqueId->empty()) return *s.uniqueId;
    platform::trace(
        "DevicePrefrence: the device id is a stored random id; add a device-id extension to the project "
        "for an id that outlives the app's data");
    return *s.createdKeyIs;
}

String DevicePrefrence::getDeviceModel() {
    if (auto model = extensionText(u"model")) return *model;
    return u"The device-utilities extension is missing: add it to the project to read the device model.";
}

String DevicePrefrence::getDeviceName() {
    if (auto name = extensionText(u"systemName")) return *name;
    return PlatformInfo::os();
}

String DevicePrefrence::getDeviceVersion() {
    if (auto version = extensionText(u"systemVersion")) return *version;
    return PlatformInfo::runtimeVersion();
}

// Requests onlineCheckURL and calls one of the two functions once. Whichever event arrives first
// decides, and an empty function is skipped.
void DevicePrefrence::isApplicationOnline(std::function<void()> yes, std::function<void()> no) {
    auto request = platform::HttpRequest::create();
    std::weak_ptr<platform::HttpRequest> weak = request;
    // Shared by the copies of `finish` in the three listeners; a plain bool would be copied with
    // each and let a second event answer again.
    auto answered = std::make_shared<bool>(false);
    auto finish = [weak, answered](const std::function<void()>& fn) {
        if (*answered) return;
        *answered = true;
        // The lock keeps the request alive while it is closed and taken out of the set that owns
        // it.
        if (auto r = weak.lock()) {
            r->close();
            state().onlineChecks.erase(r);
        }
        if (fn) fn();
    };
    // An empty reply sends no progress; its completion answers the same.
    request->addEventListener(platform::HttpRequest::PROGRESS,
                              [finish, yes](platform::Event&) { finish(yes); });
    request->addEventListener(platform::HttpRequest::COMPLETE,
                              [finish, yes](platform::Event&) { finish(yes); });
    request->addEventListener(platform::HttpRequest::IO_ERROR,
                              [finish, no](platform::Event&) { finish(no); });
    state().onlineChecks.insert(request);
    request->load(platform::HttpRequestData::get(onlineCheckURL));
}

void DevicePrefrence::resetForTests() {
    auto& s = state();
    auto& app = Application::instance();
    // Listeners and requests are ended while the state still holds them, since the assignment
    // below drops the handles.
    app.removeEventListener(s.activated);
    app.removeEventListener(s.deactivated);
    app.removeEventListener(s.detectSizes);
    for (auto& r : s.onlineChecks) r->close();
    s = State{};
    tabletMinimomWidth = 5;
    tabletMinimomHeight = 4;
}
