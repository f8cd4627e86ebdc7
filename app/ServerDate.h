#pragma once
// Date-time texts exchanged with servers. The main form is 2024-03-05T09:07:03+03:30 (zone
// optional; a trailing "Z" is UTC). Also month/day/year texts with a 12-hour clock,
// year/month/day texts, and Persian date texts read into MyShamsi records without calendar
// conversion. A missing text (nullopt) is the runtime's null.
#include <optional>

#include "app/diagrams/calender/MyShamsi.h"
#include "platform/core/Date.h"
#include "platform/core/String.h"

class ServerDate {
  public:
    using OptText = std::optional<platform::String>;
    using OptDate = std::optional<platform::Date>;

    // The empty text for no date.
    static platform::String dateToServerDate2(const OptDate& date, bool addTimeZone = true);
    // Null, and the log line "Date format is not parsable : " and the text, when it cannot be read.
    static OptDate serverDateToDate2(const OptText& text);

    // 3/5/2024 12:7:3 AM
    static platform::String dateToServerDate(const OptDate& date);
    static platform::Date serverDateToDate(const OptText& text);
    // 1403/01/05 12:30 PM to 1403, month 0, date 5, 12:30:00.
    static diagrams::calender::MyShamsi serverDateToShamsiDate(const OptText& text);
    // 2024/3/5 or 2024-3-5 to local midnight of that day.
    static platform::Date serverDateToDate3(const OptText& text);
    // 2024/3/5 14:07:03 (24-hour clock) to that local time.
    static platform::Date serverDateToDate4(const OptText& text);
    static OptDate copyDate(const OptDate& date);
    // 1403/1/5 to 1403, month 0, date 5; null unless the text has exactly three pieces.
    static std::optional<diagrams::calender::MyShamsi> stringToMyShamsi(const OptText& text);
};
