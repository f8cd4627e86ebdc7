// Server date texts, time strings and the platform date value they rest on.
#include <cmath>

#include <gtest/gtest.h>

#include "app/ServerDate.h"
#include "app/TimeToString.h"
#include "app/com/dravixapp/StringFunctions.h"
#include "app/diagrams/calender/MyShamsi.h"
#include "platform/core/Trace.h"
#include "tests/app/calendar/CalendarTestEnv.h"

using com::dravixapp::StringFunctions;
using diagrams::calender::MyShamsi;
using platform::Date;
using platform::String;
using platform::Value;

namespace {

using ServerDateTest = ZoneTest;

// Compares instants and not fields, so the result does not hang on the zone the test has set.
// Months count from 0 here, as in Date itself: 2 is March. A failed ASSERT leaves only this
// helper; the calling test goes on.
void expectUTC(const std::optional<Date>& d, int y, int mo, int day, int h, int mi, int s) {
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->valid());
    EXPECT_EQ(d->time(), Date::fromUTC(y, mo, day, h, mi, s).time());
}

// Reads the fields back in the zone in force at the time of the call, so zone() has to run first.
// Milliseconds must be 0, since the texts read here carry none.
void expectLocal(const Date& d, int y, int mo, int day, int h, int mi, int s) {
    ASSERT_TRUE(d.valid());
    EXPECT_EQ(d.fullYear(), y);
    EXPECT_EQ(d.month(), mo);
    EXPECT_EQ(d.date(), day);
    EXPECT_EQ(d.hours(), h);
    EXPECT_EQ(d.minutes(), mi);
    EXPECT_EQ(d.seconds(), s);
    EXPECT_EQ(d.milliseconds(), 0);
}

}  // namespace

TEST_F(ServerDateTest, DateFieldsCarryAndFollowTheZone) {
    // POSIX zone names count west as positive, so "IRST-3:30" lies three and a half hours ahead of
    // UTC.
    zone("IRST-3:30");
    Date d = Date::fromLocal(2024, 12, 0);  // month 12 of 2024 is January 2025; day 0 the day before
    EXPECT_EQ(d.fullYear(), 2024);
    EXPECT_EQ(d.month(), 11);
    EXPECT_EQ(d.date(), 31);
    // The offset is UTC minus local time in minutes, the opposite sign to the one written in a
    // date text: +03:30 gives -210.
    EXPECT_EQ(Date::fromLocal(2024, 2, 5, 9, 7, 3).timezoneOffset(), -210);
    // 09:07 less 3:30 is 05:37 UTC, so both the hour and the minute differ from the local ones.
    EXPECT_EQ(Date::fromLocal(2024, 2, 5, 9, 7, 3).hoursUTC(), 5);
    EXPECT_EQ(Date::fromLocal(2024, 2, 5, 9, 7, 3).minutesUTC(), 37);
    // One NaN field spoils the whole date instead of reading as 0.
    EXPECT_FALSE(Date::fromLocal(2024, std::nan(""), 1).valid());
    EXPECT_TRUE(std::isnan(Date().fullYear()));

    // A skipped hour takes the offset before the change: 02:30 on the first day of summer
    // time in New York is 07:30 UTC.
    zone("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(Date::fromLocal(2024, 2, 10, 2, 30).time(), Date::fromUTC(2024, 2, 10, 7, 30).time());
    // A repeated hour takes the earlier instant.
    EXPECT_EQ(Date::fromLocal(2024, 10, 3, 1, 30).time(), Date::fromUTC(2024, 10, 3, 5, 30).time());
    // Month 6 is July, inside summer time, so New York is four hours behind UTC and not five.
    EXPECT_EQ(Date::fromLocal(2024, 6, 1, 12).timezoneOffset(), 240);
}

TEST_F(ServerDateTest, WritesTheMainFormWithItsZone) {
    zone("IRST-3:30");
    // The 999 milliseconds must be dropped and not rounded: the text below still ends in second
    // 03.
    Date d = Date::fromLocal(2024, 2, 5, 9, 7, 3, 999);
    EXPECT_EQ(ServerDate::dateToServerDate2(d), u"2024-03-05T09:07:03+03:30");
    EXPECT_EQ(ServerDate::dateToServerDate2(d, false), u"2024-03-05T09:07:03");
    zone("EST5");
    EXPECT_EQ(ServerDate::dateToServerDate2(Date::fromLocal(2024, 0, 2, 23, 0, 0)),
              u"2024-01-02T23:00:00-05:00");
    zone("UTC0");
    // A zero offset is written with a minus sign, "-00:00". Code that compares these texts must
    // expect that and not "+00:00" or "Z".
    EXPECT_EQ(ServerDate::dateToServerDate2(Date::fromLocal(2024, 0, 2)), u"2024-01-02T00:00:00-00:00");
    EXPECT_EQ(ServerDate::dateToServerDate2(std::nullopt), u"");
}

TEST_F(ServerDateTest, ReadsTheMainForm) {
    // A text that names its own zone must give the same instant wherever it is read, so each one
    // is tried ahead of UTC, behind it and on it.
    for (const char* tz : {"IRST-3:30", "EST5", "UTC0"}) {
        SCOPED_TRACE(tz);
        zone(tz);
        // 09:07:03 at +03:30 is 05:37:03 UTC: the offset is subtracted.
        expectUTC(ServerDate::serverDateToDate2(String(u"2024-03-05T09:07:03+03:30")), 2024, 2, 5, 5, 37, 3);
        // With a negative offset the hours are added, 9 + 5 = 14.
        expectUTC(ServerDate::serverDateToDate2(String(u"2024-03-05T09:07:03-05:00")), 2024, 2, 5, 14, 7, 3);
        // A trailing Z is UTC.
        expectUTC(ServerDate::serverDateToDate2(String(u"2024-03-05T09:07:03Z")), 2024, 2, 5, 9, 7, 3);
        // The fraction is dropped. The comparison is to the millisecond, so a kept .250 would
        // fail.
        expectUTC(ServerDate::serverDateToDate2(String(u"2024-03-05T09:07:03.250Z")), 2024, 2, 5, 9, 7, 3);
        // Without a zone: that wall time here, whenever it is read.
        auto local = ServerDate::serverDateToDate2(String(u"2024-02-05T10:00:00"));
        ASSERT_TRUE(local);
        expectLocal(*local, 2024, 1, 5, 10, 0, 0);
        // What is written reads back as the same instant.
        Date d = Date::fromLocal(2031, 9, 27, 23, 59, 58);
        // This holds to the millisecond only because d was made with none; the text keeps whole
        // seconds.
        EXPECT_EQ(ServerDate::serverDateToDate2(ServerDate::dateToServerDate2(d))->time(), d.time());
    }
}

TEST_F(ServerDateTest, UnreadableTextsGiveNullAndALogLine) {
    zone("UTC0");
    const std::optional<String> bad[] = {
        std::nullopt,
        String(u"2024-03-05 09:07:03"),  // no T
        String(u"2024-03-05T09:07"),     // no seconds
    };
    for (const auto& text : bad) {
        // A new capture for each text, so that a line logged for an earlier one cannot satisfy the
        // check.
        platform::TraceCapture log;
        EXPECT_FALSE(ServerDate::serverDateToDate2(text)) << (text ? platform::toUtf8(*text) : "null");
        EXPECT_TRUE(log.contains("Date format is not parsable : "))
            << (text ? platform::toUtf8(*text) : "null");
    }
}

// A piece that is no number, or missing from the date, reads as 0.
TEST_F(ServerDateTest, PiecesThatAreNoNumberReadAsZero) {
    zone("EST5");
    // The seconds "xx" become 0 while the rest still counts: 09:07:00 at +01:00 is 08:07:00 UTC.
    expectUTC(ServerDate::serverDateToDate2(String(u"2024-03-05T09:07:xx+01:00")), 2024, 2, 5, 8, 7, 0);
    // The wanted dates are built after zone("EST5"), because fromLocal uses the zone in force. The
    // month in the text is lowered by one, so an unreadable month is 0 - 1 = -1 and carries back
    // to December of the year before. A fourth piece in the date, as in "2024-03-05-09", is
    // ignored.
    const struct {
        const char16_t* text;
        Date want;
    } cases[] = {
        {u"2024-03T09:07:03", Date::fromLocal(2024, 2, 0, 9, 7, 3)},  // day 0: the last of February
        {u"2024-03-05-09T10:00:00", Date::fromLocal(2024, 2, 5, 10, 0, 0)},
        {u"2024-xx-05T10:ab:00", Date::fromLocal(2024, -1, 5, 10, 0, 0)},
        {u"abcd-ef-ghTij:kl:mn", Date::fromLocal(0, -1, 0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        platform::TraceCapture log;
        auto read = ServerDate::serverDateToDate2(String(c.text));
        ASSERT_TRUE(read) << platform::toUtf8(c.text);
        EXPECT_EQ(read->time(), c.want.time()) << platform::toUtf8(c.text);
        // Such texts count as readable, so nothing is logged; only a missing T or missing seconds
        // gives null and the log line.
        EXPECT_FALSE(log.contains("Date format is not parsable")) << platform::toUtf8(c.text);
    }
}

TEST_F(ServerDateTest, TwelveHourTexts) {
    zone("EST5");
    // Hour 0 is written as 12 AM, and no field is padded with zeros.
    EXPECT_EQ(ServerDate::dateToServerDate(Date::fromLocal(2024, 2, 5, 0, 7, 3)), u"3/5/2024 12:7:3 AM");
    EXPECT_EQ(ServerDate::dateToServerDate(Date::fromLocal(2024, 2, 5, 12, 0, 0)), u"3/5/2024 12:0:0 PM");
    EXPECT_EQ(ServerDate::dateToServerDate(Date::fromLocal(2024, 2, 5, 13, 5, 9)), u"3/5/2024 1:5:9 PM");
    EXPECT_EQ(ServerDate::dateToServerDate(std::nullopt), u"");

    // 12 AM has to go back to hour 0, while 12 PM below stays 12 and 1 PM becomes 13.
    expectLocal(ServerDate::serverDateToDate(String(u"3/5/2024 12:7:3 AM")), 2024, 2, 5, 0, 7, 3);
    expectLocal(ServerDate::serverDateToDate(String(u"3/5/2024 12:30:00 PM")), 2024, 2, 5, 12, 30, 0);
    expectLocal(ServerDate::serverDateToDate(String(u"3/5/2024 1:5:9 PM")), 2024, 2, 5, 13, 5, 9);
    // Without a time the date starts at midnight.
    expectLocal(ServerDate::serverDateToDate(String(u"3/5/2024")), 2024, 2, 5, 0, 0, 0);
    // An empty or null text gives the present moment, not null as serverDateToDate2 does. The
    // tolerance allows for time passing between the two clock readings.
    EXPECT_NEAR(ServerDate::serverDateToDate(String()).time(), platform::Clock::epochMs(), 1000);
    EXPECT_NEAR(ServerDate::serverDateToDate(std::nullopt).time(), platform::Clock::epochMs(), 1000);
}

TEST_F(ServerDateTest, OtherReaders) {
    zone("IRST-3:30");
    // 12 PM stays hour 12, and the missing seconds read as 0.
    MyShamsi pm = ServerDate::serverDateToShamsiDate(String(u"1403/01/05 12:30 PM"));
    EXPECT_EQ(pm.showStringFormat(), u"1403/01/05    12:30:00");
    MyShamsi am = ServerDate::serverDateToShamsiDate(String(u"1403-01-05 12:30:15 AM"));
    EXPECT_EQ(am.showStringFormat(), u"1403/01/05    00:30:15");
    // Month "00" becomes -1 counted from 0, which borrows from the year: 1403 turns into 1402 with
    // month 11, the last one.
    MyShamsi borrowed = ServerDate::serverDateToShamsiDate(String(u"1403/00/05 01:00"));
    EXPECT_EQ(borrowed.fullYear, 1402);
    EXPECT_EQ(borrowed.month(), 11);
    // Null gives a date of zeros and not an empty optional. The month prints as 1 because the text
    // adds one to the stored 0.
    EXPECT_EQ(ServerDate::serverDateToShamsiDate(std::nullopt).toString(), u"0/1/0   0:0:0");

    expectLocal(ServerDate::serverDateToDate3(String(u"2024/3/5")), 2024, 2, 5, 0, 0, 0);
    expectLocal(ServerDate::serverDateToDate3(String(u"2024-03-05")), 2024, 2, 5, 0, 0, 0);
    // Failure shows as an invalid Date here and not as null, so callers have to ask valid().
    EXPECT_FALSE(ServerDate::serverDateToDate3(String(u"20240305")).valid());
    // A 24-hour clock: 12 stays noon.
    expectLocal(ServerDate::serverDateToDate4(String(u"2024/3/5 14:07:03")), 2024, 2, 5, 14, 7, 3);
    expectLocal(ServerDate::serverDateToDate4(String(u"2024-03-05 12:00:00")), 2024, 2, 5, 12, 0, 0);

    Date d = Date::fromLocal(2024, 2, 5, 9, 7, 3, 5);
    EXPECT_EQ(ServerDate::copyDate(d)->time(), d.time());
    EXPECT_FALSE(ServerDate::copyDate(std::nullopt));

    auto s = ServerDate::stringToMyShamsi(String(u"1403/1/5"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->toString(), u"1403/1/5   0:0:0");
    // Exactly three pieces are accepted; two or four give null.
    EXPECT_FALSE(ServerDate::stringToMyShamsi(String(u"1403/1")));
    EXPECT_FALSE(ServerDate::stringToMyShamsi(String(u"1403/1/5/6")));
    EXPECT_FALSE(ServerDate::stringToMyShamsi(std::nullopt));
}

TEST_F(ServerDateTest, TimeStrings) {
    // Padding works on the text of the value and fills to two characters from the left, so "a"
    // becomes "0a" and "-1" is already long enough. Longer texts are never cut.
    const std::pair<Value, String> padded[] = {
        {7, u"07"}, {123, u"123"}, {u"a", u"0a"}, {-1, u"-1"}, {1.5, u"1.5"}};
    for (const auto& [v, text] : padded) EXPECT_EQ(TimeToString::numToString(v), text);
    EXPECT_EQ(TimeToString::numToString(3, 5), u"00003");
    EXPECT_EQ(TimeToString::numToString(123456, 5), u"123456");

    // 3725 = 1 * 3600 + 2 * 60 + 5. A fraction goes up to the next second, so 59.2 becomes 60 and
    // shows as 01:00. The hours appear only when there are some and may pass 99. A negative
    // duration puts a sign on both parts.
    const std::pair<double, String> durations[] = {
        {3725, u"01:02:05"},    {59.2, u"01:00"}, {0, u"00:00"},
        {360000, u"100:00:00"}, {-5, u"-1:-5"},   {3600, u"01:00:00"},
    };
    for (const auto& [s, text] : durations) EXPECT_EQ(TimeToString::timeInString(s), text) << s;

    // Each piece is worth 60 times the next: (1 * 60 + 2) * 60 + 3 = 3723.
    EXPECT_EQ(TimeToString::stringToNumBased60(u"01:02:03"), 3723u);
    EXPECT_EQ(TimeToString::stringToNumBased60(u"x:05"), 5u);
    EXPECT_EQ(TimeToString::stringToNumBased60(u""), 0u);
    // The sum wraps in 32 bits without an error. 4294967295 acts as -1, so the result is -60 + 1 =
    // -59, stored as 4294967237.
    EXPECT_EQ(TimeToString::stringToNumBased60(u"4294967295:1"), uint32_t(4294967295u * 60u + 1u));
    EXPECT_EQ(TimeToString::miliSecontToString(1234), u"1:234");
    // The milliseconds are not padded: 1005 gives "1:5", which must not be read as a decimal
    // fraction.
    EXPECT_EQ(TimeToString::miliSecontToString(1005), u"1:5");

    zone("EST5");
    Date d = Date::fromLocal(2024, 2, 5, 9, 7, 3);
    // The space after the date stays even when no time follows.
    EXPECT_EQ(TimeToString::dateToString(d), u"2024/3/5 ");
    EXPECT_EQ(TimeToString::dateToString(d, true), u"2024/3/5 09:07");
    EXPECT_EQ(TimeToString::dateToString(d, true, true), u"2024/3/5 09:07:03");
    // The last flag leaves out the date together with its space.
    EXPECT_EQ(TimeToString::dateToString(d, true, true, false), u"09:07:03");
    EXPECT_EQ(TimeToString::dateToString(std::nullopt), u"");
    // The constructor takes the month from 0, and the label writes it from 1 with two digits:
    // month 0 becomes "01".
    EXPECT_EQ(TimeToString::shamsiToTimeLable(MyShamsi(1403, 0, 5, 9, 7, 3)), u"14030105090703");

    // The string functions hand these on.
    EXPECT_EQ(StringFunctions::timeInString(3725), u"01:02:05");
    EXPECT_EQ(StringFunctions::numToString(3, 5), u"00003");
}
