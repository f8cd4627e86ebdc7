/*
 * Converts between the Persian record and the platform's Date, leaving the calendar arithmetic to
 * Shamsi and passing the clock fields through unchanged. The record and Date count months from 0
 * while Shamsi is given and returns them from 1, so each conversion adds 1 before the call and
 * takes 1 off after it.
 */
#include "app/DateManager/DateShamsi.h"

#include "app/Shamsi.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/system/Clock.h"

using platform::Date;
using platform::String;
using platform::Value;

namespace DateManager {

namespace {

double read(const Value& v) {
    return v.isNullish() ? 0.0 : v.toNumber();
}
String num(double v) {
    return platform::number::toString(v);
}

}  // namespace

DateShamsi::DateShamsi(const Value& year, const Value& month, const Value& date, const Value& hours,
                       const Value& minutes, const Value& seconds, const Value& milliseconds)
    : fullYear(read(year)),
      month(read(month)),
      date(read(date)),
      hours(read(hours)),
      minutes(read(minutes)),
      seconds(read(seconds)),
      milliseconds(read(milliseconds)) {}

Date DateShamsi::shamsiToMiladi(const DateShamsi& record) {
    Shamsi::Triple g = Shamsi::ShamsiToMiladi(record.fullYear, record.month + 1, record.date);
    return Date::fromLocal(g[0], g[1] - 1, g[2], record.hours, record.minutes, record.seconds,
                           record.milliseconds);
}

Date DateShamsi::shamsiToMiladi(const Value& value) {
    platform::trace(value.toString() + u" is not in standard form");
    return Date(platform::Clock::epochMs());
}

std::optional<DateShamsi> DateShamsi::miladiToShamsi(const std::optional<Date>& date) {
    if (!date) return std::nullopt;
    Shamsi::Triple p = Shamsi::MiladiToShamsi(date->fullYear(), date->month() + 1, date->date());
    return DateShamsi(p[0], p[1] - 1, p[2], date->hours(), date->minutes(), date->seconds(),
                      date->milliseconds());
}

// A number for comparing records, not a real time span. Counting 32 days to a month and 13 months
// to a year leaves room for every valid date, so later dates give larger values. Day 31 of month 0
// and day 1 of month 1 therefore differ by two days' worth.
double DateShamsi::shamsiTime() const {
    return milliseconds +
           1000 * (seconds + 60 * (minutes + 60 * (hours + 24 * (date + 32 * (month + 13 * fullYear)))));
}

String DateShamsi::toString() const {
    return u"[" + num(fullYear) + u"," + num(month) + u"," + num(date) + u"   " + num(hours) + u":" +
           num(minutes) + u":" + num(seconds) + u"]";
}

}  // namespace DateManager
