#pragma once
// A Persian date-time record: year, month from 0 (Farvardin) to 11 (Esfand), day of the
// month, weekday (0 = Saturday) and clock fields, with conversions to and from platform dates
// and the app's date texts. Setting the month below 0 or above 11 borrows from or carries
// into the year; the day of the month is kept as it is.
#include <cmath>
#include <limits>
#include <optional>

#include "platform/core/Date.h"
#include "platform/core/String.h"
#include "platform/core/Value.h"

namespace diagrams::calender {

class MyShamsi {
  public:
    // Absent or null arguments give 0, others are read as numbers (NaN for a text that is none).
    explicit MyShamsi(const platform::Value& year = {}, const platform::Value& month = {},
                      const platform::Value& date = {}, const platform::Value& hours = {},
                      const platform::Value& minutes = {}, const platform::Value& seconds = {},
                      const platform::Value& milliseconds = {});

    double fullYear = 0;
    double date = 0;
    // 0 = Saturday ... 6 = Friday; set only by a conversion from a platform date.
    double day = std::numeric_limits<double>::quiet_NaN();
    double hours = 0;
    double minutes = 0;
    double seconds = 0;
    double milliseconds = 0;

    double month() const { return month_; }
    void month(double value);

    // Null gives null.
    static std::optional<MyShamsi> miladiToShamsi(const std::optional<platform::Date>& date);
    static std::optional<MyShamsi> miladiToShamsi(const platform::Date& date) {
        return miladiToShamsi(std::optional<platform::Date>(date));
    }
    // A record to a local platform date. A platform date is read as holding Persian fields.
    static platform::Date shamsiToMiladi(const MyShamsi& value);
    static platform::Date shamsiToMiladi(const platform::Date& value);
    // A dynamic value: null gives null; anything else is logged and gives the current date.
    static std::optional<platform::Date> shamsiToMiladi(const platform::Value& value);

    // Orders records in time (32 day slots a month, 13 month slots a year).
    double shamsiTime() const;
    // 1403_1_5T9_7_3
    platform::String timeLable() const;
    // 1403/01/05    09:07:03
    platform::String showStringFormat(bool showClock = true, bool showSeconds = true,
                                      platform::StringView houreDateDevider = u"    ") const;
    // 05/03/2024    09:07:03 for a platform date; the empty text for none.
    static platform::String showStringFormatMiladi(const std::optional<platform::Date>& date,
                                                   bool showClock = true, bool showSeconds = true);
    // 09:07, or 09:07:03 with seconds.
    platform::String showClock(bool showSecond = false) const;
    // The Persian name of a month index; -1 and 11 are Esfand; other values give null.
    static std::optional<platform::String> monthName(int32_t month);
    // 1403/1/5   9:7:3
    platform::String toString() const;

  private:
    double month_ = 0;
};

}  // namespace diagrams::calender
