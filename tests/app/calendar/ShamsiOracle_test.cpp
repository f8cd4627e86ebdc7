// Every day from 1900-01-01 to 2199-12-31 against ICU's Persian calendar, both ways, for both
// Persian records, with the weekday.
#include <unicode/ucal.h>

#include <iostream>

#include <gtest/gtest.h>

#include "app/DateManager/DateShamsi.h"
#include "app/diagrams/calender/MyShamsi.h"
#include "tests/app/calendar/CalendarTestEnv.h"

using DateManager::DateShamsi;
using diagrams::calender::MyShamsi;
using platform::Date;

namespace {

// Walks through three centuries day by day and compares both Persian date records with two ICU
// calendars, one Persian and one Gregorian, set to the same instant. ICU works in UTC and supplies
// the fields of the day; the app's conversions then run on noon of that day in Tehran time.
// Mismatches are counted by kind and checked against zero only after the loop, so one run shows
// the full extent of an error.
struct IcuCalendar {
    UCalendar* cal = nullptr;
    explicit IcuCalendar(const char* locale) {
        UErrorCode status = U_ZERO_ERROR;
        cal = ucal_open(u"UTC", -1, locale, UCAL_DEFAULT, &status);
        // A null pointer marks a failed open; the test checks it before use and the destructor
        // skips it.
        if (U_FAILURE(status)) cal = nullptr;
    }
    ~IcuCalendar() {
        if (cal) ucal_close(cal);
    }
    int get(UCalendarDateFields f) {
        UErrorCode status = U_ZERO_ERROR;
        return ucal_get(cal, f, &status);
    }
    void at(double ms) {
        UErrorCode status = U_ZERO_ERROR;
        ucal_setMillis(cal, ms, &status);
    }
};

class ShamsiOracle : public ZoneTest {};

}  // namespace

TEST_F(ShamsiOracle, EveryDayOfThreeCenturiesMatchesIcu) {
    // Noon local time, in a zone with a history of summer time, so no day starts in a gap.
    zone("Asia/Tehran");
    IcuCalendar persian("fa_IR@calendar=persian");
    IcuCalendar gregorian("en_US@calendar=gregorian");
    ASSERT_TRUE(persian.cal && gregorian.cal);

    int days = 0, toPersian = 0, toGregorian = 0, weekdays = 0, plainTwin = 0;
    const double first = Date::fromUTC(1900, 0, 1, 12).time();
    const double last = Date::fromUTC(2199, 11, 31, 12).time();
    // Steps of one UTC day from noon to noon, with the last day included.
    for (double t = first; t <= last; t += Date::msPerDay) {
        ++days;
        persian.at(t);
        gregorian.at(t);
        // ICU counts months from 0, as Date and MyShamsi do, so they compare directly; the
        // messages add 1.
        const int py = persian.get(UCAL_YEAR), pm = persian.get(UCAL_MONTH), pd = persian.get(UCAL_DATE);
        const int gy = gregorian.get(UCAL_YEAR), gm = gregorian.get(UCAL_MONTH),
                  gd = gregorian.get(UCAL_DATE);
        const int icuWeekday = persian.get(UCAL_DAY_OF_WEEK);  // 1 = Sunday ... 7 = Saturday

        const Date local = Date::fromLocal(gy, gm, gd, 12);
        auto s = MyShamsi::miladiToShamsi(local);
        if (!s || s->fullYear != py || s->month() != pm || s->date != pd) {
            // Only the first five mismatches are printed, but the count goes on.
            if (++toPersian <= 5)
                ADD_FAILURE() << gy << "-" << gm + 1 << "-" << gd << " gave " << (s ? s->fullYear : -1) << "/"
                              << (s ? s->month() + 1 : -1) << "/" << (s ? s->date : -1) << ", ICU " << py
                              << "/" << pm + 1 << "/" << pd;
        }
        // The remainder by 7 turns Saturday from 7 into 0 and leaves Sunday at 1 up to Friday at
        // 6, the numbering used by day.
        if (s && s->day != icuWeekday % 7) ++weekdays;

        // The way back starts from ICU's fields, not from the result above, so an error in one
        // direction cannot cancel one in the other.
        const Date g = MyShamsi::shamsiToMiladi(MyShamsi(py, pm, pd, 12));
        if (g.fullYear() != gy || g.month() != gm || g.date() != gd || g.hours() != 12) {
            if (++toGregorian <= 5)
                ADD_FAILURE() << py << "/" << pm + 1 << "/" << pd << " gave " << g.fullYear() << "-"
                              << g.month() + 1 << "-" << g.date() << ", ICU " << gy << "-" << gm + 1 << "-"
                              << gd;
        }

        // The second record is converted back from its own result, and the full instant must
        // match, noon included.
        auto plain = DateShamsi::miladiToShamsi(local);
        if (!plain || plain->fullYear != py || plain->month != pm || plain->date != pd ||
            DateShamsi::shamsiToMiladi(*plain).time() != local.time())
            ++plainTwin;
    }
    std::cout << "[ oracle ] " << days << " days, 1900-01-01 to 2199-12-31; mismatches: to Persian "
              << toPersian << ", to Gregorian " << toGregorian << ", weekday " << weekdays << ", DateShamsi "
              << plainTwin << std::endl;
    RecordProperty("days", days);
    // 300 * 365 is 109500, plus 73 leap days: 75 years divisible by 4, less 1900 and 2100. It
    // proves that the loop skipped no day.
    EXPECT_EQ(days, 109573);
    EXPECT_EQ(toPersian, 0);
    EXPECT_EQ(toGregorian, 0);
    EXPECT_EQ(weekdays, 0);
    EXPECT_EQ(plainTwin, 0);
}
