/*
 * Logs the time since the previous call beside a label, keeping that call's time in one variable
 * shared by all callers.
 */
#include "app/com/dravixapp/PerformanceTest.h"

#include <cmath>
#include <cstdint>

#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/system/Clock.h"

namespace com::dravixapp {

namespace {
uint32_t lastTime = 0;  // the start of the app before the first call
}

void PerformanceTest::traceDelay(const platform::Value& lable) {
    uint32_t now = platform::number::toUint32(std::floor(platform::Clock::now()));
    // Unsigned subtraction stays right when the counter wraps: 5 minus 4294967290 gives 11.
    uint32_t delay = now - lastTime;
    platform::trace(platform::number::toString(delay) + u" ********* " + lable.toString() + u"\t" +
                    platform::number::toString(now));
    lastTime = now;
}

void PerformanceTest::resetForTests() {
    lastTime = 0;
}

}  // namespace com::dravixapp
