#pragma once
// Numbers with leading zeros, durations as minutes:seconds or hours:minutes:seconds, base-60
// parsing and plain date texts.
#include <cstdint>
#include <optional>

#include "platform/core/Date.h"
#include "platform/core/String.h"
#include "platform/core/Value.h"

namespace diagrams::calender {
class MyShamsi;
}

class TimeToString {
  public:
    // The value as text, "0" put in front until it has numberLenght characters.
    static platform::String numToString(const platform::Value& value, uint32_t numberLenght = 2);
    // Seconds (rounded up) as mm:ss, or h:mm:ss from one hour on; 3725 gives 01:02:05.
    static platform::String timeInString(double seconds);
    // "01:02:03" gives 3723; a piece that is no number counts as 0; wraps at 32 bits.
    static uint32_t stringToNumBased60(platform::StringView text);
    // 1234 gives 1:234.
    static platform::String miliSecontToString(double milliseconds);
    // year/month/day and a blank, then the clock when asked; the empty text for no date.
    static platform::String dateToString(const std::optional<platform::Date>& date, bool showClock = false,
                                         bool showSeconds = false, bool showDate = true);
    // 1403, month 0, day 5, 09:07:03 gives 14030105090703.
    static platform::String shamsiToTimeLable(const diagrams::calender::MyShamsi& date);
};
