#pragma once
// Facts about the platform and the app: which system runs it, whether the screen is a
// tablet's, what the application descriptor says, first run of this version, foreground
// state, debugger runtime, the desktop debug window's scale, and the per-device id that
// keys the scrambler of the key-value store. Facts that cannot change during a run are
// worked out at first use and kept.
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/core/String.h"
#include "platform/system/ApplicationDescriptor.h"

class DevicePrefrence {
  public:
    // Least screen size in inches for a tablet; read once, at the first isTablet.
    static inline double tabletMinimomWidth = 5;
    static inline double tabletMinimomHeight = 4;

    // Qualified class name of the optional device-utilities extension (vendor id, model,
    // system name and version).
    static inline platform::String deviceUtilitiesClass = u"com.dravixapp.extensions.DeviceUtilities";
    // The page isApplicationOnline asks for.
    static inline platform::String onlineCheckURL = u"https://www.wikipedia.org/";

    // ---- platform: the kind the host reports
    static bool isIOS();
    static bool isAndroid();
    static bool isItPC();  // the desktop, the development machine
    static bool isPC();
    static bool isWindows();  // the operating-system text, case as written
    static bool isMac();
    static void itIsNotIOS();  // isIOS answers false for the rest of the run
    static bool isTablet();
    static bool isDebuggingMode();
    // Major version of the runtime; +infinity when its version text cannot be split.
    static double runtimeVersion();
    static void systemIdleMode(bool KeepAwake);

    // ---- descriptor and identity
    static const platform::ApplicationDescriptor& appDescriptor();
    static platform::String appID();
    static platform::String appIDName();
    static platform::String appName();
    static platform::String appVersion();
    static platform::String publisherID();
    static bool isPortrait();
    static bool isLandScape();
    static bool isFullScreen();

    // ---- run state
    static void setUp();
    static bool isFirstRun();
    static bool isApplicationActive();
    static double StageScaleFactor();

    // ---- device
    static platform::String DeviceUniqueId();
    static platform::String getDeviceModel();
    static platform::String getDeviceName();
    static platform::String getDeviceVersion();
    // yes on the first sign of an answer from onlineCheckURL, no on a network error.
    static void isApplicationOnline(std::function<void()> yes, std::function<void()> no);

    // Every cache and listener back to the start of a run (tests).
    static void resetForTests();

  private:
    static void DetectApplicationSizes();
    static void waitForActivation();
};
