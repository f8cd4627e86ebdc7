// Persian calendar arithmetic and the two Persian date records.
#include <cmath>

#include <gtest/gtest.h>

#include "app/DateManager/DateShamsi.h"
#include "app/Shamsi.h"
#include "app/diagrams/calender/MyShamsi.h"
#include "platform/core/Trace.h"
#include "tests/app/calendar/CalendarTestEnv.h"

using DateManager::DateShamsi;
using diagrams::calender::MyShamsi;
using platform::Date;
using platform::String;
using platform::Value;

namespace {

// One day in both calendars, Gregorian fields first, then Persian. Months count from 1 here, as in
// Shamsi's functions, while Date and MyShamsi count them from 0.
struct Pair {
    int gy, gm, gd;
    int py, pm, pd;
};

class ShamsiTest : public ZoneTest {
  protected:
    void SetUp() override {
        ZoneTest::SetUp();
        // POSIX zone strings carry the sign reversed, so "IRST-3:30" lies three and a half hours
        // east of UTC. It is set after the base SetUp so that each local date in these tests is
        // read in one fixed zone.
        zone("IRST-3:30");
    }
};

}  // namespace

TEST(Shamsi, KnownDaysBothWays) {
    // The rows sit on year ends and leap days: 1402 ends on Esfand 29, so 19 March 2024 is 12/29
    // and the next day 1/1, while 1403 runs on to Esfand 30. The row for 2100 lies just past the
    // end of a February without a 29th.
    const Pair cases[] = {
        {2024, 3, 20, 1403, 1, 1},   {2024, 3, 19, 1402, 12, 29},  {2025, 3, 20, 1403, 12, 30},
        {2025, 3, 21, 1404, 1, 1},   {2021, 3, 20, 1399, 12, 30},  {2021, 3, 21, 1400, 1, 1},
        {1979, 2, 11, 1357, 11, 22}, {1600, 3, 20, 979, 1, 1},     {2000, 2, 29, 1378, 12, 10},
        {2100, 3, 1, 1478, 12, 11},  {2024, 12, 31, 1403, 10, 11},
    };
    for (const Pair& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gy << "-" << c.gm << "-" << c.gd);
        EXPECT_EQ(Shamsi::MiladiToShamsi(c.gy, c.gm, c.gd),
                  (Shamsi::Triple{double(c.py), double(c.pm), double(c.pd)}));
        EXPECT_EQ(Shamsi::ShamsiToMiladi(c.py, c.pm, c.pd),
                  (Shamsi::Triple{double(c.gy), double(c.gm), double(c.gd)}));
    }
}

TEST(Shamsi, LeapYearsFollowTheCycle) {
    // The leap years are four and then five years apart, so a plain remainder by 4 would fail:
    // 1399, 1403 and 1407 all leave 3, yet 1407 is in the common list below.
    for (int y : {1399, 1403, 1408}) {
        EXPECT_TRUE(Shamsi::isLeapShamsi(y)) << y;
        // Esfand 30 exists: it is the day before 1 Farvardin of the next year.
        auto esfand30 = Shamsi::ShamsiToMiladi(y, 12, 30);
        auto next = Shamsi::ShamsiToMiladi(y + 1, 1, 1);
        // Date counts months from 0, hence the minus one, and UTC keeps zone changes out of the
        // comparison. For 1403, Esfand 30 is 20 March 2025; one day more is 21 March, which is
        // 1404/1/1.
        EXPECT_EQ(Date::fromUTC(esfand30[0], esfand30[1] - 1, esfand30[2] + 1).time(),
                  Date::fromUTC(next[0], next[1] - 1, next[2]).time());
    }
    for (int y : {1404, 1405, 1406, 1407}) {
        EXPECT_FALSE(Shamsi::isLeapShamsi(y)) << y;
        // In a common year Esfand has 29 days, so day 30 runs over into the next year: 1404/12/30
        // gives the same triple as 1405/1/1.
        EXPECT_EQ(Shamsi::ShamsiToMiladi(y, 12, 30), Shamsi::ShamsiToMiladi(y + 1, 1, 1)) << y;
    }
}

TEST(Shamsi, DaysOutsideTheMonthCountOn) {
    // Farvardin has 31 days, so day 32 is the first of the second month, 31 days after 20 March
    // 2024. Day 0 is the day before the month starts.
    EXPECT_EQ(Shamsi::ShamsiToMiladi(1403, 1, 32), (Shamsi::Triple{2024, 4, 20}));
    EXPECT_EQ(Shamsi::ShamsiToMiladi(1403, 1, 0), (Shamsi::Triple{2024, 3, 19}));
}

TEST(Shamsi, NonNumbersGiveNoDate) {
    auto t = Shamsi::ShamsiToMiladi(std::nan(""), 1, 1);
    // NaN never equals itself, so these results need isnan instead of a comparison of triples.
    EXPECT_TRUE(std::isnan(t[0]));
    EXPECT_FALSE(Date::fromLocal(t[0], t[1] - 1, t[2]).valid());
    EXPECT_TRUE(std::isnan(Shamsi::MiladiToShamsi(2024, INFINITY, 1)[1]));
}

TEST_F(ShamsiTest, MyShamsiFromAndToPlatformDates) {
    Date d = Date::fromLocal(2024, 2, 20, 9, 7, 3, 450);  // Wednesday 20 March 2024
    auto s = MyShamsi::miladiToShamsi(d);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->fullYear, 1403);
    EXPECT_EQ(s->month(), 0);
    EXPECT_EQ(s->date, 1);
    // The Persian week starts on Saturday as 0, which makes Wednesday 4; the checks further down
    // pin Saturday, Sunday and Friday.
    EXPECT_EQ(s->day, 4);
    EXPECT_EQ(s->hours, 9);
    EXPECT_EQ(s->minutes, 7);
    EXPECT_EQ(s->seconds, 3);
    EXPECT_EQ(s->milliseconds, 450);
    // The clock fields down to the milliseconds survive both conversions, so the very same instant
    // comes back.
    EXPECT_EQ(MyShamsi::shamsiToMiladi(*s).time(), d.time());
    // A platform date handed in is read as Persian fields.
    EXPECT_EQ(MyShamsi::shamsiToMiladi(Date::fromLocal(1403, 0, 1, 9, 7, 3, 450)).time(), d.time());

    EXPECT_EQ(MyShamsi::miladiToShamsi(Date::fromLocal(2024, 2, 23))->day, 0);  // Saturday
    EXPECT_EQ(MyShamsi::miladiToShamsi(Date::fromLocal(2024, 2, 22))->day, 6);  // Friday
    EXPECT_EQ(MyShamsi::miladiToShamsi(Date::fromLocal(2024, 2, 24))->day, 1);  // Sunday
    EXPECT_FALSE(MyShamsi::miladiToShamsi(std::nullopt));
    // A record built straight from its fields has NaN as its weekday; converting a platform date,
    // as above, fills it in.
    EXPECT_TRUE(std::isnan(MyShamsi(1403, 0, 1).day));
}

TEST_F(ShamsiTest, MonthStepsBorrowAndCarry) {
    MyShamsi a(1403, 0, 1);
    // Setting month -1 borrows a year: month 0 of 1403 less one becomes month 11 of 1402.
    a.month(a.month() - 1);
    EXPECT_EQ(a.fullYear, 1402);
    EXPECT_EQ(a.month(), 11);

    MyShamsi b(1403, 11, 10);
    b.month(b.month() + 1);
    EXPECT_EQ(b.fullYear, 1404);
    EXPECT_EQ(b.month(), 0);
    EXPECT_EQ(b.date, 10);
    Date g = MyShamsi::shamsiToMiladi(b);
    EXPECT_EQ(g.fullYear(), 2025);
    EXPECT_EQ(g.month(), 2);
    EXPECT_EQ(g.date(), 30);

    // The constructor borrows in the same way as the setter, unlike DateShamsi, which keeps -1 as
    // it is.
    MyShamsi c(1403, -1, 10);
    EXPECT_EQ(c.fullYear, 1402);
    EXPECT_EQ(c.month(), 11);
    EXPECT_EQ(c.date, 10);

    // Shahrivar 31 stepped up is Mehr 31, which is Aban 1.
    MyShamsi d(1403, 5, 31);
    d.month(d.month() + 1);
    // The setter does not clamp the day to the shorter month; had it done so, the round trip would
    // come back as Mehr 30.
    auto back = MyShamsi::miladiToShamsi(MyShamsi::shamsiToMiladi(d));
    EXPECT_EQ(back->month(), 7);
    EXPECT_EQ(back->date, 1);

    MyShamsi e(1403, 4);
    // No year can be carried out of NaN, so the month takes it and the year stays.
    e.month(std::nan(""));
    EXPECT_TRUE(std::isnan(e.month()));
    EXPECT_EQ(e.fullYear, 1403);
}

TEST_F(ShamsiTest, ConstructorArgumentsAreReadAsNumbers) {
    // Null counts as 0, text may have blanks around its number, and true counts as 1. Arguments
    // left out give 0 for the minutes.
    MyShamsi s(Value(u"1403"), Value::null(), Value(u" 5 "), Value(true));
    EXPECT_EQ(s.fullYear, 1403);
    EXPECT_EQ(s.month(), 0);
    EXPECT_EQ(s.date, 5);
    EXPECT_EQ(s.hours, 1);
    EXPECT_EQ(s.minutes, 0);
    EXPECT_TRUE(std::isnan(MyShamsi(Value(u"year")).fullYear));
}

TEST_F(ShamsiTest, TextForms) {
    MyShamsi s(1403, 0, 5, 9, 7, 3);
    // Months are stored from 0 and shown from 1. The arguments switch the time on, switch its
    // seconds on, and set the gap between date and time.
    EXPECT_EQ(s.showStringFormat(), u"1403/01/05    09:07:03");
    EXPECT_EQ(s.showStringFormat(true, false), u"1403/01/05    09:07");
    EXPECT_EQ(s.showStringFormat(false), u"1403/01/05");
    EXPECT_EQ(s.showStringFormat(true, true, u" - "), u"1403/01/05 - 09:07:03");
    EXPECT_EQ(s.timeLable(), u"1403_1_5T9_7_3");
    EXPECT_EQ(s.toString(), u"1403/1/5   9:7:3");
    EXPECT_EQ(s.showClock(), u"09:07");
    EXPECT_EQ(s.showClock(true), u"09:07:03");
    EXPECT_EQ(MyShamsi::showStringFormatMiladi(Date::fromLocal(2024, 2, 5, 9, 7, 3)),
              u"05/03/2024    09:07:03");
    EXPECT_EQ(MyShamsi::showStringFormatMiladi(Date::fromLocal(2024, 2, 5, 9, 7, 3), false), u"05/03/2024");
    EXPECT_EQ(MyShamsi::showStringFormatMiladi(std::nullopt), u"");

    EXPECT_EQ(MyShamsi::monthName(0), String(u"فروردین"));
    EXPECT_EQ(MyShamsi::monthName(11), String(u"اسفند"));
    // One step back from month 0 wraps to Esfand, but nothing else outside 0 to 11 has a name.
    EXPECT_EQ(MyShamsi::monthName(-1), String(u"اسفند"));
    EXPECT_FALSE(MyShamsi::monthName(12));
    EXPECT_FALSE(MyShamsi::monthName(-2));

    // This is a sort key, not elapsed time: the factors 32 and 13 exceed the largest day and
    // month, so a later date gives a larger number. Across the year end below, the day parts are
    // 32 * 18250 + 29 = 584029 and 32 * 18252 + 1 = 584065.
    EXPECT_EQ(s.shamsiTime(), 1000 * (3 + 60 * (7 + 60 * (9 + 24 * (5 + 32 * (0 + 13 * 1403.0))))));
    EXPECT_LT(MyShamsi(1403, 11, 29, 23, 59, 59).shamsiTime(), MyShamsi(1404, 0, 1).shamsiTime());
}

TEST_F(ShamsiTest, OtherValuesAreLoggedAndGiveNow) {
    platform::TraceCapture log;
    // Null gives an empty result here, whereas text is not parsed at all: it is traced and
    // answered with the current time.
    EXPECT_FALSE(MyShamsi::shamsiToMiladi(Value::null()));
    auto now = MyShamsi::shamsiToMiladi(Value(u"1403-01-05"));
    ASSERT_TRUE(now);
    EXPECT_NEAR(now->time(), platform::Clock::epochMs(), 1000);
    EXPECT_TRUE(log.contains("1403-01-05 is not in standard form"));

    // DateShamsi refuses null the same way.
    log.clear();
    // The result is a plain date that cannot be empty, so null also falls back to the current
    // time.
    EXPECT_NEAR(DateShamsi::shamsiToMiladi(Value::null()).time(), platform::Clock::epochMs(), 1000);
    EXPECT_TRUE(log.contains("null is not in standard form"));
}

TEST_F(ShamsiTest, DateShamsiKeepsTheMonthAsGiven) {
    DateShamsi d(1403, -1, 10, 9, 7, 3);
    EXPECT_EQ(d.fullYear, 1403);
    EXPECT_EQ(d.month, -1);
    EXPECT_EQ(d.toString(), u"[1403,-1,10   9:7:3]");

    DateShamsi typed(1403, 0, 1, 12);
    Date g = DateShamsi::shamsiToMiladi(typed);
    EXPECT_EQ(g.fullYear(), 2024);
    EXPECT_EQ(g.month(), 2);
    EXPECT_EQ(g.date(), 20);
    EXPECT_EQ(g.hours(), 12);
    auto back = DateShamsi::miladiToShamsi(g);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toString(), u"[1403,0,1   12:0:0]");
    // Both records build the same key, so values from one class can be compared with those of the
    // other.
    EXPECT_EQ(back->shamsiTime(), MyShamsi(1403, 0, 1, 12).shamsiTime());
    EXPECT_FALSE(DateShamsi::miladiToShamsi(std::nullopt));
}
