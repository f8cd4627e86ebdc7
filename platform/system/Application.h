#pragma once
// The running application: hardware keys, activate / deactivate, exit, keep-awake.
// Listeners on it hear key presses after the stage's own key dispatch.
#include "platform/events/EventDispatcher.h"
#include "platform/events/InputEvents.h"

namespace platform {

class Application : public EventDispatcher {
public:
    static Application& instance();

    bool isActive() const { return active_; }
    // From the host: broadcasts "activate" / "deactivate" (the application's own listeners
    // included), on every call.
    void activate();
    void deactivate();
    // From the host (the one entry for keys): sends a cancelable "keyDown"/"keyUp" first to
    // the frame loop's stage (the focused object, bubbling to the stage), then the same event
    // to the application's listeners; returns false when a listener prevented the default
    // action (for BACK: leaving the app).
    bool key(const String& type, uint32_t keyCode, uint32_t charCode = 0);

    // Asks the host to quit: sends a cancelable "exiting" first; a prevented one keeps the app.
    void exit(int code = 0);
    bool exitRequested() const { return exitRequested_; }
    int exitCode() const { return exitCode_; }

    bool keepAwake = false;

    void reset();  // between tests

private:
    bool active_ = true;
    bool exitRequested_ = false;
    int exitCode_ = 0;
};

}  // namespace platform
