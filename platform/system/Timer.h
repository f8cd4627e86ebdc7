#pragma once
// Timers run on the frame loop's thread in the "due timers" step of a frame.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/events/EventDispatcher.h"
#include "platform/events/ServiceEvents.h"

namespace platform {

using TimerId = uint64_t;

// One-shot and repeating callbacks; ids are never reused; clearing an unknown id is harmless.
TimerId setTimeout(std::function<void()> fn, double ms);
TimerId setInterval(std::function<void()> fn, double ms);
void clearTimer(TimerId id);
inline void clearTimeout(TimerId id) { clearTimer(id); }
inline void clearInterval(TimerId id) { clearTimer(id); }
// Runs after the current work, before the next frame's timers ("call later").
void callLater(std::function<void()> fn);

// The runtime's Timer object: "timer" every delay ms, "timerComplete" after repeatCount ticks
// (0 = forever).
class Timer : public EventDispatcher {
public:
    explicit Timer(double delay, int repeatCount = 0);
    ~Timer() override;
    static std::shared_ptr<Timer> create(double delay, int repeatCount = 0) {
        return std::make_shared<Timer>(delay, repeatCount);
    }
    void start();
    void stop();
    void reset();  // stop and zero the count
    bool running() const { return id_ != 0; }
    int currentCount() const { return count_; }
    double delay() const { return delay_; }
    void setDelay(double ms);
    int repeatCount = 0;

private:
    void tick();
    double delay_;
    int count_ = 0;
    TimerId id_ = 0;
};

namespace timers {
// Runs every timer due at Clock::now() and every call-later job, in due order. Used by the
// frame loop; exposed for tests.
void runDue();
// Time of the next due timer, or a negative number when none.
double nextDue();
// Runs the call-later jobs queued so far (the frame loop does this before it renders).
void runLater();
// Drops every timer and job (between tests).
void clearAll();
// Timers and jobs waiting (for tests and leak checks).
size_t pendingCount();
}  // namespace timers

}  // namespace platform
