#pragma once
// Start-up checks of the application descriptor: entries the app's features need in the
// descriptor and in its Android manifest and iOS property-list additions. What is missing is
// told to the developer in the debug log, framed by asterisks; the app goes on. Only the
// desktop check for the web view's hardware acceleration throws, so the developer's build
// shows it at once.
#include <vector>

#include "platform/core/String.h"

namespace permissionControlManifestDiscriptor {

class PermissionControl {
  public:
    static void controlVideoProblem();
    static void controlDescriptorForMasks();
    static void controlURLShemePermission(const platform::String& urlScheme);
    static void Caution(const platform::String& text);
    // Empty when the descriptor lists the extension, else the element to add.
    static platform::String checkTheNativeLibrary(const platform::String& extensionId);
    // Throws platform::TextError on the desktop for an Android section without hardware
    // acceleration.
    static void VideoTagForStageWebView();

    // One template line: its tabs, its text, and whether it is always listed.
    struct TemplateLine {
        int tabs;
        platform::String text;
        bool marked;
    };
    static std::vector<TemplateLine> androidTemplate(const platform::String& urlScheme);
    static std::vector<TemplateLine> iosTemplate(const platform::String& urlScheme);
};

}  // namespace permissionControlManifestDiscriptor
