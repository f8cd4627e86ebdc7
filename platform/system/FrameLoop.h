#pragma once
// One displayed frame, always in this order:
//   1. queued input (pointer, touch, keys, activate/deactivate) and posted service answers
//   2. due timers and call-later jobs
//   3. the "enterFrame" broadcast
//   4. playheads of the clips on the stage advance (children constructed / removed)
//   5. frame scripts of the clips whose frame changed
//   6. the "exitFrame" broadcast, then the call-later jobs queued during the frame
//   7. render (when a renderer is attached and a frame is wanted)
// Steps 4 and 5 visit only the clips that play or have scripts due, not the whole display list.
// Everything runs inside catch-and-log: one faulty handler never stops the loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class Stage;

class FrameLoop {
public:
    static FrameLoop& instance();

    void setStage(std::shared_ptr<Stage> stage);
    const std::shared_ptr<Stage>& stage() const { return stage_; }

    // Posts work for step 1 of the next frame; safe from any thread (workers, network).
    void post(std::function<void()> fn);
    // Services that poll (HTTP transfers, media buses) register here; polled in step 1.
    using PollId = uint64_t;
    PollId addPoller(std::function<void()> fn);
    void removePoller(PollId id);

    // Runs one frame. With the virtual clock, first waits for the real work in flight
    // (InFlight.h), then advances the clock by one frame interval.
    void step();
    // Runs n frames.
    void run(int frames);
    // Called in step 7; the host draws here.
    std::function<void(Stage&)> onRender;

    // From an input handler: draw right after the event being handled rather than at the next
    // frame, so a drag on a slow stage follows the pointer between frames.
    void requestRedrawAfterEvent() { redrawAsked_ = true; }
    // The host's drawing for such a request, called as soon as the event's handling ends.
    std::function<void(Stage&)> onRedrawAfterEvent;
    uint64_t redrawsAfterEvents() const { return redrawsAfterEvents_; }
    // Runs the queued input and answers now, between frames: a window host calls it for each
    // input event, so that a redraw asked by its handlers shows at once. Inside a frame it
    // does nothing (the frame's step 1 runs them).
    void runPostedNow();

    double frameInterval() const;  // ms per frame from the stage's frame rate
    uint64_t frameCount() const { return frames_; }
    void reset();  // forget stage, posts and pollers (between tests)

private:
    void runInput();
    void runPosted();
    std::shared_ptr<Stage> stage_;
    std::mutex mutex_;
    std::vector<std::function<void()>> posted_;
    // Shared so a frame's snapshot of them costs no copies of the functions.
    std::vector<std::pair<PollId, std::shared_ptr<std::function<void()>>>> pollers_;
    PollId nextPoll_ = 1;
    uint64_t frames_ = 0;
    bool inStep_ = false;
    bool redrawAsked_ = false;
    uint64_t redrawsAfterEvents_ = 0;
};

}  // namespace platform
