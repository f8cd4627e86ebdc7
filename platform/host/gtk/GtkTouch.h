#pragma once
// Touch on the desktop: the facts come from the display's seat (a touch screen gives touch
// events and multi-touch gestures; without one, neither: so under Xvfb), and the touch points
// of the drawing area reach the stage with ids of their own, in surface pixels.
#include <gtk/gtk.h>

namespace platform::host {

// Sets Multitouch's facts from the seat of `display`, now and whenever a device comes or goes.
void watchTouchFacts(GdkDisplay* display);
// Feeds the area's touch sequences to the frame loop's stage as touch points.
void installTouchInput(GtkWidget* area);
// The event a pointer controller is handling comes from a finger (already sent as a touch).
bool handlingTouch(GtkEventController* controller);

}  // namespace platform::host
