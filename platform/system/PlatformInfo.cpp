/*
 * Answers questions about the device and runtime from one process-wide set of facts that the host
 * or a test can override. Some answers are not stored here: the window size falls back to the
 * frame loop's stage, the active state comes from Application, and the application id comes from
 * the current descriptor. The descriptor depends on the application folder, so changing the folder
 * or resetting the facts also drops the cached descriptor.
 */
#include "platform/system/PlatformInfo.h"

#include <sys/utsname.h>

#include <mutex>

#include "platform/display/Multitouch.h"
#include "platform/system/Application.h"
#include "platform/system/ApplicationDescriptor.h"
#include "platform/system/HardwareVideo.h"
#include "platform/system/FrameLoop.h"
#include "platform/display/Stage.h"

#ifndef VELANDRA_SOURCE_DIR
// Without a definition from the build, the application folder defaults to the working directory.
#define VELANDRA_SOURCE_DIR "."
#endif

namespace platform {

namespace {
struct Facts {
    PlatformKind kind = PlatformKind::Desktop;
    std::optional<String> os;  // set on its own; else follows the kind
    double resolutionX = 1920, resolutionY = 1080, dpi = 96;
    int windowW = 0, windowH = 0;  // 0: the stage's surface
    bool debugger = false;
    String runtimeVersion = u"LNX 1,0,0,0";
    String publisherId;
    std::filesystem::path appDir = VELANDRA_SOURCE_DIR;
};

Facts& facts() {
    static Facts f;
    return f;
}

String desktopOs() {
    struct utsname u {};
    // uname returns non-zero on failure, and the plain system name then stands in for the name and
    // release.
    if (uname(&u) != 0) return u"Linux";
    return fromUtf8(std::string(u.sysname) + " " + u.release);
}
}  // namespace

PlatformKind PlatformInfo::kind() {
    return facts().kind;
}
void PlatformInfo::setKind(PlatformKind kind) {
    facts().kind = kind;
}

std::optional<PlatformKind> PlatformInfo::parseKind(StringView name) {
    // Trimmed and lower-cased first, so " Android " is accepted as android.
    String n = toLower(trim(name));
    if (n == u"desktop") return PlatformKind::Desktop;
    if (n == u"android") return PlatformKind::Android;
    if (n == u"ios") return PlatformKind::IOS;
    return std::nullopt;
}

String PlatformInfo::kindName(PlatformKind kind) {
    switch (kind) {
        case PlatformKind::Android:
            return u"android";
        case PlatformKind::IOS:
            return u"ios";
        default:
            return u"desktop";
    }
}

String PlatformInfo::os() {
    auto& f = facts();
    // An explicit text wins over the kind. Even an empty string given to setOs counts as set; only
    // reset goes back to following the kind.
    if (f.os) return *f.os;
    switch (f.kind) {
        case PlatformKind::Android:
            return u"Linux 5.10.157-android13-4-00001";
        case PlatformKind::IOS:
            return u"iPhone OS 16.6 iPhone14,5";
        default: {
            // Asked of the system once and kept for the life of the process, so reset does not
            // read it again.
            static const String os = desktopOs();
            return os;
        }
    }
}

void PlatformInfo::setOs(String os) {
    facts().os = std::move(os);
}

double PlatformInfo::screenResolutionX() {
    return facts().resolutionX;
}
double PlatformInfo::screenResolutionY() {
    return facts().resolutionY;
}
double PlatformInfo::screenDPI() {
    return facts().dpi;
}

void PlatformInfo::setScreen(double resolutionX, double resolutionY, double dpi) {
    auto& f = facts();
    f.resolutionX = resolutionX;
    f.resolutionY = resolutionY;
    // A dpi of zero or less keeps the earlier one: setScreen(1080, 2340, 0) on fresh facts changes
    // the resolution and leaves 96 dpi.
    if (dpi > 0) f.dpi = dpi;
}

int PlatformInfo::nativeWindowWidth() {
    if (facts().windowW > 0) return facts().windowW;
    const auto& stage = FrameLoop::instance().stage();
    // With neither a set size nor a stage, the answer is 0, so callers must be ready for an empty
    // window.
    return stage ? stage->surfaceWidth() : 0;
}
int PlatformInfo::nativeWindowHeight() {
    if (facts().windowH > 0) return facts().windowH;
    const auto& stage = FrameLoop::instance().stage();
    return stage ? stage->surfaceHeight() : 0;
}
void PlatformInfo::setNativeWindowSize(int width, int height) {
    auto& f = facts();
    // Both sides are kept or dropped together, so width and height never come from different
    // sources: 800 x 0 is stored as 0 x 0, and both then follow the stage.
    bool valid = width > 0 && height > 0;
    f.windowW = valid ? width : 0;
    f.windowH = valid ? height : 0;
}

bool PlatformInfo::isDebugger() {
    return facts().debugger;
}
void PlatformInfo::setDebugger(bool on) {
    facts().debugger = on;
}
String PlatformInfo::runtimeVersion() {
    return facts().runtimeVersion;
}
void PlatformInfo::setRuntimeVersion(String text) {
    facts().runtimeVersion = std::move(text);
}

bool PlatformInfo::isApplicationActive() {
    return Application::instance().isActive();
}

String PlatformInfo::applicationId() {
    return ApplicationDescriptor::current().id;
}
String PlatformInfo::publisherId() {
    return facts().publisherId;
}
void PlatformInfo::setPublisherId(String id) {
    facts().publisherId = std::move(id);
}

std::filesystem::path PlatformInfo::applicationDirectory() {
    return facts().appDir;
}

void PlatformInfo::setApplicationDirectory(std::filesystem::path dir) {
    facts().appDir = std::move(dir);
    ApplicationDescriptor::resetCurrent();  // read again from the new folder
}

void PlatformInfo::reset() {
    // Clears the overrides too, including the OS text and the application folder, which is why the
    // descriptor has to be dropped below.
    facts() = Facts{};
    Multitouch::reset();
    HardwareVideo::reset();
    ApplicationDescriptor::resetCurrent();
}

}  // namespace platform
