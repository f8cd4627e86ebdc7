#pragma once
// Multi-touch facts and the app's touch input mode.
//
//   if (Multitouch::supportsGestureEvents()) {
//       Multitouch::setInputMode(MultitouchInputMode::TouchPoint);
//       stage.addEventListener(TouchEvent::TOUCH_BEGIN, ...);  // TouchEvent: touchPointID, stageX/Y
//   }
//
// The host reports the facts: the desktop host from its seat (a touch screen gives touch events
// and gestures; none gives neither, as under Xvfb). Tests set them with setFacts.
// Touch events (begin, move, end, tap) reach the display list only in TouchPoint mode; in every
// mode the primary touch also moves the pointer and sends mouse events, so buttons and scrollers
// work the same by finger and by mouse.
namespace platform {

enum class MultitouchInputMode { None, Gesture, TouchPoint };

class Multitouch {
  public:
    static bool supportsTouchEvents();
    static bool supportsGestureEvents();
    // Most touch points the device tracks at once (0 without touch).
    static int maxTouchPoints();
    static void setFacts(bool touchEvents, bool gestureEvents, int maxTouchPoints = 10);

    // Gesture until the app switches (as a phone runtime starts).
    static MultitouchInputMode inputMode();
    static void setInputMode(MultitouchInputMode mode);
    static bool deliversTouchPoints() { return inputMode() == MultitouchInputMode::TouchPoint; }

    // No touch, no gestures, Gesture mode (between tests).
    static void reset();
};

}  // namespace platform
