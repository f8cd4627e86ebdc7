#pragma once
// The side menu: up to four menu clips, one per side, pulled in from an edge of the screen.
// A press near a side's edge starts a drag; the release keeps the menu open when the finger
// travelled at least half the slide; every displayed frame eases the menu (or, in root mode,
// the whole app) toward where it should stand, and the menu clip's frames follow the slide.
// The manager alone decides where a registered clip stands and which frame it shows; after a
// re-fit of the screen moved a clip, its new place is its place at rest. The back key closes
// an open menu.
//
// Artwork: a menu clip needs no inner parts; with managed frames its frames 1..N run from
// closed to fully open. Toggle buttons are clips linked to "sliderMenu.SliderButtonSwitcher".
#include <memory>
#include <optional>
#include <vector>

#include "platform/display/Clip.h"
#include "platform/display/Stage.h"

namespace sliderMenu {

class SliderManager {
  public:
    static constexpr const char16_t* LEFT_MENU = u"leftMenu";
    static constexpr const char16_t* RIGHT_MENU = u"rightMenu";
    static constexpr const char16_t* TOP_MENU = u"topMenu";
    static constexpr const char16_t* BOTTOM_MENU = u"bottomMenu";

    // Root mode: the root moves instead of the menu clip (set by every registration).
    static inline bool moveStage = false;
    // The easing divisor, rescaled once from the frame rate (2 at 30 frames per second).
    static inline unsigned animSpeed = 2;

    static void setMenu(std::shared_ptr<platform::DisplayObject> yourMenu, double deltaSlide,
                        const platform::String& menuPosition = LEFT_MENU, bool manageFrames = true,
                        bool moveTheStage = true);
    static void openMenu(std::optional<platform::String> MenuDirection = std::nullopt);
    static void switchMenu(const platform::String& MenuDirection = LEFT_MENU);
    static void hide(bool instanceHide = false);
    static bool isOpen();
    static void lock(bool closeBeforLock = true);
    static void unLock();
    static void doNotActOnThisObject(std::shared_ptr<platform::DisplayObject> excludedObject);

    static bool isLocked();
    // The open side: empty when closed.
    static const platform::String& currentDraggingPose();
    // Between tests: forgets every menu and listener.
    static void resetForTests();

  private:
    static void attachStage(platform::Stage& st);
    static void onPress(platform::Point stagePoint);
    static void onRelease(platform::Point stagePoint);
    static void step();
    static void takeRestAnew();
    static void onBackKey(platform::Event& e);
};

}  // namespace sliderMenu
