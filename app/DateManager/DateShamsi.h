#pragma once
// A plain Persian date-time record for typed dates: year, month from 0, day of the month and
// clock fields, no weekday, and the month stored as given (no borrow or carry).
#include <optional>

#include "platform/core/Date.h"
#include "platform/core/String.h"
#include "platform/core/Value.h"

namespace DateManager {

class DateShamsi {
  public:
    // Absent or null arguments give 0, others are read as numbers (NaN for a text that is none).
    explicit DateShamsi(const platform::Value& year = {}, const platform::Value& month = {},
                        const platform::Value& date = {}, const platform::Value& hours = {},
                        const platform::Value& minutes = {}, const platform::Value& seconds = {},
                        const platform::Value& milliseconds = {});

    double fullYear = 0;
    double month = 0;
    double date = 0;
    double hours = 0;
    double minutes = 0;
    double seconds = 0;
    double milliseconds = 0;

    static platform::Date shamsiToMiladi(const DateShamsi& record);
    // Anything that is not a record, null included, is logged and gives the current date.
    static platform::Date shamsiToMiladi(const platform::Value& value);
    // Null gives null.
    static std::optional<DateShamsi> miladiToShamsi(const std::optional<platform::Date>& date);

    double shamsiTime() const;
    // [1403,0,5   9:7:3]
    platform::String toString() const;
};

}  // namespace DateManager
