#pragma once
// The desktop's file and folder chooser: GTK's native chooser dialog (the portal's where one runs), over
// the app's window. Showing does not wait: the frame loop keeps running while it is open, and
// the answer comes from the GTK main loop, the frame loop's own thread.
#include <memory>

#include "platform/system/FileChooser.h"

namespace platform::host {

class DesktopFileChooser : public FileChooser {
  public:
    void choose(const Request& request, Done done) override;
};

// Makes the GTK chooser the app's file chooser (the desktop host calls this once GTK is up).
void installGtkFileChooser();

}  // namespace platform::host
