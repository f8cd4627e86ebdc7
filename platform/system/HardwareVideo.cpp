/*
 * Keeps one process-wide availability flag and whether the stage has been told of it. The queued
 * job reads the flag when it runs, so two changes before a frame give one event with the last
 * value.
 */
#include "platform/system/HardwareVideo.h"

#include "platform/display/Stage.h"
#include "platform/system/FrameLoop.h"

namespace platform {

namespace {
struct State {
    bool available = false;
    bool told = false;
};
State& state() {
    static State s;
    return s;
}

void tellStage() {
    // Posted: a reset between the post and the frame drops the job, and the next start posts again.
    FrameLoop::instance().post([] {
        if (state().told) return;
        // Set before the dispatch, so a listener that calls streamStarted does not queue a second
        // notice.
        state().told = true;
        if (auto& stage = FrameLoop::instance().stage()) {
            VideoAvailabilityEvent e(state().available ? VideoAvailabilityEvent::AVAILABLE
                                                       : VideoAvailabilityEvent::UNAVAILABLE);
            stage->dispatchEvent(e);
        }
    });
}
}  // namespace

bool HardwareVideo::available() {
    return state().available;
}

void HardwareVideo::setAvailable(bool available) {
    // An unchanged value still posts while untold.
    if (state().available == available && state().told) return;
    state().available = available;
    state().told = false;
    tellStage();
}

void HardwareVideo::streamStarted() {
    if (!state().told) tellStage();
}

void HardwareVideo::reset() {
    state() = State{};
}

}  // namespace platform
