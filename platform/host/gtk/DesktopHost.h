#pragma once
// The desktop host: a GTK 4 window that shows the frame loop's stage, feeds it pointer, wheel,
// key and focus input, drives the loop from the window's frame clock at the stage frame rate,
// and holds the overlay layer where native views are placed.
#include <functional>
#include <string>

namespace platform::host {

struct DesktopConfig {
    std::string title = "Velandra";
    int width = 0, height = 0;     // window size; 0 = the design size fitted to the screen
    int exitAfterFrames = 0;       // > 0: close after that many frames (smoke tests)
    std::function<void()> onFrame;  // after each stepped frame
};

// False when no display can be opened.
bool desktopAvailable();
// Runs until the window is closed or the app asks to exit; the stage must be on the frame loop.
int runDesktop(const DesktopConfig& config);

}  // namespace platform::host
