#pragma once
// Milliseconds since the app started. Real by default; tests and the headless host use the
// virtual clock, which moves only when told.
#include <cstdint>

namespace platform {

class Clock {
public:
    static double now();  // ms since start (the runtime's getTimer)
    static void useVirtual(bool on);
    static bool isVirtual();
    static void advance(double ms);  // virtual clock only
    static void reset();             // virtual clock back to 0; real clock restarts
    // Wall-clock time in ms since the Unix epoch (for dates); follows the virtual clock's
    // offset when it is in use.
    static double epochMs();
};

}  // namespace platform
