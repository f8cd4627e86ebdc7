#pragma once
// Where the viewer's players slot in. The viewer shows pictures and other files in boxes of
// its own; videos, PDF files and web addresses go to players that live with the players'
// code, which fills in these hooks (installViewerPlayers, with the app's classes, before the
// artwork is built). A hook left empty switches its path off: the viewer logs that the player
// is not in this build and shows nothing there. The PDF and web box is made by the viewer's
// constructor, so its hook must be set before the viewer is.
//
// The in-app video box is not a hook: the viewer finds it among its artwork's children as the
// class registered under "darkBox.VideoImage", a DefaultImage.
#include <functional>
#include <memory>

#include "app/darkBox/DefaultImage.h"
#include "platform/core/String.h"
#include "platform/display/DisplayObject.h"

namespace darkBox {

// A player view the viewer makes for one video and keeps as its child until the next one of
// its kind replaces it.
class ViewerPlayer {
  public:
    virtual ~ViewerPlayer() = default;
    // What the viewer adds to itself, at the display area's corner (it is on the stage
    // before play is called).
    virtual std::shared_ptr<platform::DisplayObject> view() = 0;
    // The whole target: every "|" quality address (the web-view page plays the first).
    virtual void play(const platform::String& target) = 0;
    // Stops playing and lets go of the screen (the native player's close, the web-view
    // page's unLoad).
    virtual void stop() = 0;
    // 0 chooses by a bandwidth test, 1 to 3 the first, second or third address.
    virtual void loadVideoWithQuality(uint32_t) {}
};

struct ViewerPlayers {
    // The native media player: whether the device has it, and a new view of w x h.
    static inline std::function<bool()> nativeSupported;
    static inline std::function<std::unique_ptr<ViewerPlayer>(double w, double h)> nativePlayer;
    // The web-view video page, w x h.
    static inline std::function<std::unique_ptr<ViewerPlayer>(double w, double h)> webVideoPage;
    // The PDF and web box; the viewer makes one and adds it above its artwork.
    static inline std::function<std::shared_ptr<DefaultImage>()> pdfAndWebBox;
    // The native player's bandwidth checking switch.
    static inline std::function<void(bool)> checkBandWidth;
};

}  // namespace darkBox
