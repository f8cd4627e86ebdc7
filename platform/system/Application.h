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
    // From the host: sends "activate" / "deactivate" to the application and broadcasts them.
    void activate();
    void deactivate();
    // From the host: sends a cancelable "keyDown"/"keyUp"; returns false when a listener
    // prevented the default action (for BACK: leaving the app).
    bool key(const String& type, uint32_t keyCode, uint32_t charCode = 0);

    // Asks the host to quit (sends "exiting" first).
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
