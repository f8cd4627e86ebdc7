/*
 * Serves app time and wall-clock time from one shared state, in real or virtual mode. Switching
 * modes carries the app time over, so now() does not jump.
 */
#include "platform/system/Clock.h"

#include <chrono>

namespace platform {

namespace {
using Steady = std::chrono::steady_clock;

struct ClockState {
    Steady::time_point start = Steady::now();
    bool isVirtual = false;
    double virtualMs = 0;
    double virtualEpochBase = 0;  // wall-clock ms at virtual time 0
};

ClockState& state() {
    static ClockState s;
    return s;
}

double realEpochMs() {
    using namespace std::chrono;
    // Counting microseconds first keeps the fraction: 1500 becomes 1.5 ms.
    return static_cast<double>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) /
           1000.0;
}
}  // namespace

double Clock::now() {
    auto& s = state();
    if (s.isVirtual) return s.virtualMs;
    return std::chrono::duration<double, std::milli>(Steady::now() - s.start).count();
}

void Clock::useVirtual(bool on) {
    auto& s = state();
    if (on == s.isVirtual) return;
    if (on) {
        // Virtual time carries on from the real time, so timers already set stay in order.
        s.virtualMs = now();
        // With app time 5000 and wall time 900000 the base is 895000; after advance(40), epochMs
        // gives 900040.
        s.virtualEpochBase = realEpochMs() - s.virtualMs;
    } else {
        // Moves the start back by the virtual time: at 2000 ms it lies two seconds ago, so now()
        // continues from 2000.
        s.start = Steady::now() - std::chrono::duration_cast<Steady::duration>(
                                      std::chrono::duration<double, std::milli>(s.virtualMs));
    }
    // Set last, because now() above must still read the steady clock.
    s.isVirtual = on;
}

bool Clock::isVirtual() {
    return state().isVirtual;
}

void Clock::advance(double ms) {
    auto& s = state();
    // Zero and negative steps are ignored, so virtual time cannot run backwards here.
    if (s.isVirtual && ms > 0) s.virtualMs += ms;
}

void Clock::reset() {
    auto& s = state();
    s.start = Steady::now();
    s.virtualMs = 0;
    s.virtualEpochBase = realEpochMs();
}

double Clock::epochMs() {
    auto& s = state();
    if (s.isVirtual) return s.virtualEpochBase + s.virtualMs;
    return realEpochMs();
}

}  // namespace platform
