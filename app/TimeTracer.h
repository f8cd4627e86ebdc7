#pragma once
// A timing line: the id, the milliseconds since the app started and those since the previous
// call, to the debug log or in a native alert box.
#include "platform/core/String.h"
#include "platform/core/Value.h"

class TimeTracer {
  public:
    static void tr(const platform::Value& id, bool useAlert = false);
    // The line tr writes for the id at this moment, without remembering the time.
    static platform::String line(const platform::Value& id);
    static void resetForTests();
};
