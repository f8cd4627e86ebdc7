#pragma once
// Pinch zoom and pan of registered display objects with raw touch points: two fingers scale an
// object about their midpoint and move it with the midpoint, one finger moves it. The scale
// stays between minZoom and the object's maximum, the position never uncovers the object's
// monitor rectangle, and the position eases toward where the fingers put it (the scale applies
// at once). All measuring happens once per displayed frame; touch moves only record positions.
// Without multi-touch gesture support (a desktop without a touch screen) nothing registers.
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "app/myMultiTouch/TouchData.h"
#include "platform/display/Geometry.h"
#include "platform/events/Event.h"

namespace myMultiTouch {

class zoomer2 {
  public:
    using Callback = std::function<void()>;

    static inline double maxZoom = 3;
    static inline double minZoom = 1;
    static constexpr const char16_t* EVENT_ZOOM_STARTS = u"zoomStarted";
    static constexpr const char16_t* EVENT_ZOOM_STOPED = u"zoomingStoped";

    // monitorRectangle: in the coordinates of the object's parent. MaxZoom NaN takes maxZoom.
    // The object must be on the stage.
    static void zoomAct(const std::shared_ptr<platform::DisplayObject>& target,
                        const platform::Rect& monitorRectangle, Callback onZoomed = {}, Callback onZoomEnds = {},
                        bool moveOnlyWithTwoFinger = false,
                        double MaxZoom = std::numeric_limits<double>::quiet_NaN());
    static void resetZoom(const platform::DisplayObject* target);
    // From the object's removal notice, or with the object itself.
    static void unLoaded(platform::Event& e);
    static void unLoaded(const platform::DisplayObject* target);
    static void LockTarget(const platform::DisplayObject* target);
    static void unLockTarget(const platform::DisplayObject* target);
    static void deactiveXMoving(bool activation = false, bool alowScale = false);
    static void deactiveYMoving(bool activation = false, bool alowScale = false);
    // Whether the device delivers touch events.
    static bool isSupport();

    // ---- state, for tests
    static bool isRegistered(const platform::DisplayObject* target);
    static double currentScale(const platform::DisplayObject* target);
    static size_t trackedTouches();
    // Between tests: nothing registered, no listeners, the switches at their start.
    static void resetForTests();

  private:
    static void onTouchBegin(int32_t id, double x, double y);
    static void onTouchMove(int32_t id, double x, double y);
    static void onTouchEnd(int32_t id);
    static void step();
};

}  // namespace myMultiTouch
