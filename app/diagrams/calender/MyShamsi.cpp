/*
 * Holds a Persian date and time as plain number fields, converts it to and from platform dates and
 * formats it as text. Months count from 0 in the record and in platform dates but from 1 in the
 * Shamsi conversion functions and in the texts, so each crossing adds or takes away 1. The
 * conversions change only the calendar date and pass the clock fields through as they are.
 */
#include "app/diagrams/calender/MyShamsi.h"

#include "app/Shamsi.h"
#include "app/TimeToString.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/system/Clock.h"

using platform::Date;
using platform::String;
using platform::StringView;
using platform::Value;

namespace diagrams::calender {

namespace {

double read(const Value& v) {
    return v.isNullish() ? 0.0 : v.toNumber();
}
String num(double v) {
    return platform::number::toString(v);
}
String two(double v) {
    return TimeToString::numToString(v);
}

}  // namespace

MyShamsi::MyShamsi(const Value& year, const Value& month, const Value& date, const Value& hours,
                   const Value& minutes, const Value& seconds, const Value& milliseconds) {
    // The year has to be set before the month, because the month setter may change it: year 1403
    // with month 12 becomes 1404 with month 0. In the other order the carry would be overwritten.
    fullYear = read(year);
    this->month(read(month));
    this->date = read(date);
    this->hours = read(hours);
    this->minutes = read(minutes);
    this->seconds = read(seconds);
    this->milliseconds = read(milliseconds);
}

// One call moves the year by one at most: -1 gives month 11 of the year before, 12 gives month 0
// of the next. NaN fails both comparisons and is stored as it is.
void MyShamsi::month(double value) {
    if (value < 0) {
        month_ = 11;
        fullYear -= 1;
    } else if (value > 11) {
        month_ = 0;
        fullYear += 1;
    } else {
        month_ = value;
    }
}

std::optional<MyShamsi> MyShamsi::miladiToShamsi(const std::optional<Date>& date) {
    if (!date) return std::nullopt;
    // 5 March 2024 has platform month 2 and is passed as 3; the result 1402, 12, 15 is stored with
    // month 11, which is 15 Esfand.
    Shamsi::Triple p = Shamsi::MiladiToShamsi(date->fullYear(), date->month() + 1, date->date());
    MyShamsi s(p[0], p[1] - 1, p[2], date->hours(), date->minutes(), date->seconds(), date->milliseconds());
    // Shifts a week that starts on Sunday to one that starts on Saturday: Saturday 6 becomes 0,
    // Sunday 0 becomes 1, Friday 5 becomes 6.
    s.day = std::fmod(date->day() + 1, 7);
    return s;
}

Date MyShamsi::shamsiToMiladi(const MyShamsi& value) {
    // The weekday plays no part here, so a record whose day is still NaN converts as well.
    Shamsi::Triple g = Shamsi::ShamsiToMiladi(value.fullYear, value.month() + 1, value.date);
    return Date::fromLocal(g[0], g[1] - 1, g[2], value.hours, value.minutes, value.seconds,
                           value.milliseconds);
}

Date MyShamsi::shamsiToMiladi(const Date& value) {
    Shamsi::Triple g = Shamsi::ShamsiToMiladi(value.fullYear(), value.month() + 1, value.date());
    return Date::fromLocal(g[0], g[1] - 1, g[2], value.hours(), value.minutes(), value.seconds(),
                           value.milliseconds());
}

std::optional<Date> MyShamsi::shamsiToMiladi(const Value& value) {
    if (value.isNull()) return std::nullopt;
    platform::trace(value.toString() + u" is not in standard form");
    return Date(platform::Clock::epochMs());
}

// The slots are wider than any real month or year, so a later date gets a larger number. The day
// part of 1403/1/31 is 583679 and that of 1403/2/1 is 583681: the order is right, but the
// difference is not a true span of days.
double MyShamsi::shamsiTime() const {
    return milliseconds +
           1000 * (seconds + 60 * (minutes + 60 * (hours + 24 * (date + 32 * (month_ + 13 * fullYear)))));
}

// The numbers are not padded, so sorting these texts does not sort by time: 1403_1_12 comes before
// 1403_1_5. shamsiTime gives the order.
String MyShamsi::timeLable() const {
    return num(fullYear) + u"_" + num(month_ + 1) + u"_" + num(date) + u"T" + num(hours) + u"_" +
           num(minutes) + u"_" + num(seconds);
}

String MyShamsi::showStringFormat(bool showClock, bool showSeconds, StringView houreDateDevider) const {
    String text = num(fullYear) + u"/" + two(month_ + 1) + u"/" + two(date);
    // showSeconds has an effect only together with showClock.
    if (showClock) {
        text += String(houreDateDevider) + two(hours) + u":" + two(minutes);
        if (showSeconds) text += u":" + two(seconds);
    }
    return text;
}

String MyShamsi::showStringFormatMiladi(const std::optional<Date>& date, bool showClock, bool showSeconds) {
    if (!date) return {};
    String text = two(date->date()) + u"/" + two(date->month() + 1) + u"/" + num(date->fullYear());
    if (showClock) {
        text += u"    " + two(date->hours()) + u":" + two(date->minutes());
        if (showSeconds) text += u":" + two(date->seconds());
    }
    return text;
}

String MyShamsi::showClock(bool showSecond) const {
    String text = two(hours) + u":" + two(minutes);
    if (showSecond) text += u":" + two(seconds);
    return text;
}

std::optional<String> MyShamsi::monthName(int32_t month) {
    static const char16_t* const names[12] = {u"فروردین", u"اردیبهشت", u"خرداد", u"تیر", u"مرداد", u"شهریور",
                                              u"مهر",     u"آبان",     u"آذر",   u"دی",  u"بهمن",  u"اسفند"};
    // Lets a caller pass the current index less one, even for Farvardin; it has to come before the
    // range test, which would turn -1 away.
    if (month == -1) return String(names[11]);
    if (month < 0 || month > 11) return std::nullopt;
    return String(names[month]);
}

String MyShamsi::toString() const {
    return num(fullYear) + u"/" + num(month_ + 1) + u"/" + num(date) + u"   " + num(hours) + u":" +
           num(minutes) + u":" + num(seconds);
}

}  // namespace diagrams::calender
