#pragma once
// Timing lines for the steps of a load: the milliseconds since the previous call, a label and
// the milliseconds since the app started.
#include "platform/core/String.h"
#include "platform/core/Value.h"

namespace com::dravixapp {

class PerformanceTest {
  public:
    static void traceDelay(const platform::Value& lable = platform::Value(platform::String()));
    static void resetForTests();
};

}  // namespace com::dravixapp
