#pragma once
// The desktop's alert box: a small modal GTK window over the app's window with the text as a
// plain label (never markup) and one button that closes it. Showing does not wait: the frame
// loop keeps running while the box is open.
#include <gtk/gtk.h>

#include "platform/core/String.h"

namespace platform::host {

// Builds the window for a text without showing it; parent may be null.
GtkWidget* createAlertWindow(GtkWindow* parent, const String& text);
// The label of a window made by createAlertWindow.
GtkLabel* alertLabel(GtkWidget* window);

// Makes the GTK window AlertBox's presenter (the desktop host calls this once GTK is up), or
// takes it away again.
void installGtkAlert();
void removeGtkAlert();

}  // namespace platform::host
