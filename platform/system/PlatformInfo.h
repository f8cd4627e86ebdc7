#pragma once
// Facts about the device and the runtime, as the host reports them. The platform kind is a
// fact, not a guess from the OS text: the desktop host reports desktop; --platform and tests
// set a phone kind to take the phone paths against test doubles, and the OS text follows the
// kind unless set on its own.
#include <filesystem>
#include <optional>

#include "platform/core/String.h"

namespace platform {

enum class PlatformKind { Desktop, Android, IOS };

class PlatformInfo {
  public:
    static PlatformKind kind();
    static void setKind(PlatformKind kind);
    static bool isDesktop() { return kind() == PlatformKind::Desktop; }
    static bool isAndroid() { return kind() == PlatformKind::Android; }
    static bool isIOS() { return kind() == PlatformKind::IOS; }
    // "desktop", "android", "ios" (any case); nullopt for anything else.
    static std::optional<PlatformKind> parseKind(StringView name);
    static String kindName(PlatformKind kind);

    // The operating-system text ("Linux 6.1.0-18-amd64" on this desktop; on a phone kind, the
    // text such a device reports).
    static String os();
    static void setOs(String os);

    // Screen size in pixels as the device reports it (not swapped for orientation), and its dpi.
    static double screenResolutionX();
    static double screenResolutionY();
    static double screenDPI();
    static void setScreen(double resolutionX, double resolutionY, double dpi);

    // The desktop's native window: the size, in device pixels, of the surface that native views
    // are placed on (the window's content). The desktop host keeps it up to date; until a size
    // is set it is the frame loop stage's surface.
    static int nativeWindowWidth();
    static int nativeWindowHeight();
    // 0 x 0 follows the stage's surface again.
    static void setNativeWindowSize(int width, int height);

    // Whether a debugger runtime runs the app.
    static bool isDebugger();
    static void setDebugger(bool on);

    // The runtime's version text: a platform code, a blank, then major,minor,build,internal.
    static String runtimeVersion();
    static void setRuntimeVersion(String text);

    // The application is in the foreground (between "activate" and "deactivate").
    static bool isApplicationActive();

    // The application's id, from its descriptor; the publisher id (empty on the desktop).
    static String applicationId();
    static String publisherId();
    static void setPublisherId(String id);

    // The application folder (holding Data/); the host sets it from --app-dir.
    static std::filesystem::path applicationDirectory();
    static void setApplicationDirectory(std::filesystem::path dir);

    // Every fact back to what the desktop reports (between tests).
    static void reset();
};

}  // namespace platform
