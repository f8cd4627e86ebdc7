/*
 * Builds a timing line per call and sends it to an alert or the debug log, measuring each delay
 * from one remembered time that all callers share.
 */
#include "app/TimeTracer.h"

#include <cmath>
#include <limits>

#include "app/contents/alert/Alert.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/system/Clock.h"

using platform::String;
using platform::Value;

namespace {

// NaN until the first call, so the first delay shows as "NaN".
double lastTime = std::numeric_limits<double>::quiet_NaN();

double now() {
    return std::floor(platform::Clock::now());
}

}  // namespace

String TimeTracer::line(const Value& id) {
    double t = now();
    return u"\u2022 " + id.toString() + u" : " + platform::number::toString(t) + u" > delay : " +
           platform::number::toString(t - lastTime);
}

void TimeTracer::tr(const Value& id, bool useAlert) {
    String text = line(id);
    // Stored only after the line is built, because the line subtracts the earlier time; storing
    // first would shrink the delay to about 0.
    lastTime = now();
    if (useAlert) {
        contents::alert::Alert::show(text);
        return;
    }
    platform::trace(text);
}

void TimeTracer::resetForTests() {
    lastTime = std::numeric_limits<double>::quiet_NaN();
}
