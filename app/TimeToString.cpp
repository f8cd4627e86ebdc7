/*
 * Turns numbers, durations and dates into text, and reads colon-separated times back into a
 * number. Clock parts, and the label's fields after the year, go through one zero-padding routine;
 * the other numbers print as they are. Nothing is kept between calls, so their order does not
 * matter.
 */
#include "app/TimeToString.h"

#include <cmath>

#include "app/diagrams/calender/MyShamsi.h"
#include "platform/core/Number.h"

using platform::String;
using platform::StringView;
namespace number = platform::number;

namespace {

String num(double v) {
    return number::toString(v);
}
String two(double v) {
    return TimeToString::numToString(v);
}

}  // namespace

String TimeToString::numToString(const platform::Value& value, uint32_t numberLenght) {
    String text = value.toString();
    // Pads on the left and never cuts: at width 2, 7 becomes 07 while 123 stays whole.
    if (text.size() < numberLenght) text.insert(0, numberLenght - text.size(), u'0');
    return text;
}

String TimeToString::timeInString(double seconds) {
    // Rounding comes before the split, so 59.2 becomes 60 and shows as 01:00, not 00:60.
    double s = std::ceil(seconds);
    double m = std::floor(s / 60);
    s = std::fmod(s, 60);
    double h = std::floor(m / 60);
    m = std::fmod(m, 60);
    if (h > 0) return two(h) + u":" + two(m) + u":" + two(s);
    return two(m) + u":" + two(s);
}

uint32_t TimeToString::stringToNumBased60(StringView text) {
    uint32_t value = 0;
    // Each further piece moves the total up one base-60 place: 01:02:03 runs through 1, 62 and
    // 3723.
    for (const String& piece : platform::split(text, u":"))
        value = value * 60u + number::toUint32(number::toNumber(piece));
    return value;
}

String TimeToString::miliSecontToString(double milliseconds) {
    const uint32_t s = number::toUint32(std::floor(milliseconds / 1000));
    const uint32_t rest = number::toUint32(milliseconds - double(s) * 1000);
    return num(s) + u":" + num(rest);
}

String TimeToString::dateToString(const std::optional<platform::Date>& date, bool showClock, bool showSeconds,
                                  bool showDate) {
    if (!date) return {};
    String text;
    if (showDate)
        text += num(date->fullYear()) + u"/" + num(date->month() + 1) + u"/" + num(date->date()) + u" ";
    // Seconds appear only along with the clock; showSeconds alone adds nothing.
    if (showClock) {
        text += two(date->hours()) + u":" + two(date->minutes());
        if (showSeconds) text += u":" + two(date->seconds());
    }
    return text;
}

String TimeToString::shamsiToTimeLable(const diagrams::calender::MyShamsi& date) {
    return num(date.fullYear) + two(date.month() + 1) + two(date.date) + two(date.hours) + two(date.minutes) +
           two(date.seconds);
}
