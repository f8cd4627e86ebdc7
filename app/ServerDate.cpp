/*
 * Converts between date objects and the text forms that servers send or expect, with no state kept
 * between calls. Each reader cuts its text into pieces at fixed separators, turns the pieces into
 * numbers and hands them to a date constructor, taking 1 off the month because records count
 * months from 0. The two writers add that 1 back. The readers differ in strictness:
 * serverDateToDate2 and stringToMyShamsi answer null for a text of the wrong shape, while the
 * others take a missing or empty text as the current time or, for the Persian record, as zeros.
 */
#include "app/ServerDate.h"

#include <cmath>
#include <vector>

#include "app/TimeToString.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/system/Clock.h"

using diagrams::calender::MyShamsi;
using platform::Date;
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
Date now() {
    return Date(platform::Clock::epochMs());
}

// Read as a number; a missing piece is no number.
double asNumber(const std::vector<String>& pieces, size_t i) {
    return i < pieces.size() ? number::toNumber(pieces[i]) : std::nan("");
}
// Read as an unsigned whole number.
double asUnsigned(StringView text) {
    return double(number::toUint32(number::toNumber(text)));
}

std::vector<String> splitBlanks(StringView text) {
    return platform::split(text, u" ");
}

// The time piece of a "date time mark" text; a text without one is read as midnight.
std::vector<String> timePieces(const std::vector<String>& parts) {
    if (parts.size() < 2) return {u"0", u"0", u"0"};
    return platform::split(parts[1], u":");
}

// A 12-hour reading: "12" is 0, and PM adds 12 hours below noon.
double twelveHour(const std::vector<String>& time, const std::vector<String>& parts) {
    // "12:30 AM" gives 0 and "12:30 PM" gives 0 + 12 = 12, while "1:05 PM" gives 13. An hour
    // already at 12 or more is left alone, so "14:07 PM" stays 14.
    double h = time.empty() || time[0] == u"12" ? 0 : asNumber(time, 0);
    if (parts.size() > 2 && parts[2] == u"PM" && h < 12) h += 12;
    return h;
}

}  // namespace

String ServerDate::dateToServerDate2(const OptDate& date, bool addTimeZone) {
    if (!date) return {};
    String zone;
    if (addTimeZone) {
        const double offset = date->timezoneOffset();
        // The offset counts minutes from local time to UTC, so a zone ahead of UTC has a negative
        // one and is written with a plus: -210 becomes "+" and the text for 210 minutes.
        zone = (offset < 0 ? u"+" : u"-") + TimeToString::timeInString(std::fabs(offset));
    }
    return num(date->fullYear()) + u"-" + two(date->month() + 1) + u"-" + two(date->date()) + u"T" +
           two(date->hours()) + u":" + two(date->minutes()) + u":" + two(date->seconds()) + zone;
}

ServerDate::OptDate ServerDate::serverDateToDate2(const OptText& text) {
    auto unreadable = [&]() -> OptDate {
        platform::trace(u"Date format is not parsable : " + (text ? *text : String(u"null")));
        return std::nullopt;
    };
    if (!text) return unreadable();
    const size_t t = text->find(u'T');
    if (t == String::npos) return unreadable();
    std::vector<String> day = platform::split(StringView(*text).substr(0, t), u"-");
    // Splitting at every colon also cuts the zone: "09:07:03+03:30" becomes "09", "07", "03+03"
    // and "30". The seconds piece therefore still carries the zone's sign and hours, and a fourth
    // piece holds the zone's minutes.
    std::vector<String> time = platform::split(StringView(*text).substr(t + 1), u":");
    if (time.size() < 3) return unreadable();

    String secondsText = time[2];
    String zoneHours, zoneMinutes = time.size() > 3 ? time[3] : String(u"0");
    bool hasZone = false;
    double sign = 0;  // the offset to apply is sign * zone
    if (size_t p = secondsText.find(u'+'); p != String::npos) {
        // The zone hours must be copied out before the resize below cuts them off the seconds.
        zoneHours = secondsText.substr(p + 1);
        secondsText.resize(p);
        hasZone = true;
        sign = -1;
    } else if (size_t m = secondsText.find(u'-'); m != String::npos) {
        zoneHours = secondsText.substr(m + 1);
        secondsText.resize(m);
        hasZone = true;
        sign = 1;
    } else if (!secondsText.empty() && (secondsText.back() == u'Z' || secondsText.back() == u'z')) {
        secondsText.pop_back();
        zoneHours = u"0";
        zoneMinutes = u"0";
        hasZone = true;
        sign = 1;
    }
    // Every piece is read as an unsigned whole number: a missing one or one that is no number is 0.
    auto piece = [&day](size_t k) { return k < day.size() ? asUnsigned(day[k]) : 0.0; };
    // The pieces come back as doubles, so a month text of "0" gives -1 here and does not wrap
    // round to a huge unsigned number.
    const double y = piece(0), mo = piece(1) - 1, d = piece(2);
    const double h = asUnsigned(time[0]), mi = asUnsigned(time[1]), s = asUnsigned(secondsText);
    // Without a zone the text is taken as this device's local time.
    if (!hasZone) return Date::fromLocal(y, mo, d, h, mi, s, 0);
    const double zone = asUnsigned(zoneHours) * 60 + asUnsigned(zoneMinutes);
    // The fields are first read as if they were UTC, then the zone is taken out: 09:07:03 at
    // +03:30 has sign -1 and zone 210, which gives 05:37:03 UTC.
    return Date(Date::fromUTC(y, mo, d, h, mi, s, 0).time() + sign * zone * 60000.0);
}

String ServerDate::dateToServerDate(const OptDate& date) {
    if (!date) return {};
    const double h = date->hours();
    // Hour 0 is written as 12 and 13 as 1; the mark is chosen from the 24-hour value, so noon is
    // "12 PM" and midnight "12 AM".
    const double h12 = h == 0 ? 12 : h > 12 ? h - 12 : h;
    return num(date->month() + 1) + u"/" + num(date->date()) + u"/" + num(date->fullYear()) + u" " +
           num(h12) + u":" + num(date->minutes()) + u":" + num(date->seconds()) + (h >= 12 ? u" PM" : u" AM");
}

Date ServerDate::serverDateToDate(const OptText& text) {
    if (!text || text->empty()) return now();
    std::vector<String> parts = splitBlanks(*text);
    std::vector<String> date = platform::split(parts[0], u"/");
    std::vector<String> time = timePieces(parts);
    // The order is month/day/year: "3/5/2024 12:7:3 AM" gives year 2024, month 2, day 5 and hour
    // 0.
    return Date::fromLocal(asNumber(date, 2), asNumber(date, 0) - 1, asNumber(date, 1),
                           twelveHour(time, parts), asNumber(time, 1), asNumber(time, 2));
}

MyShamsi ServerDate::serverDateToShamsiDate(const OptText& text) {
    if (!text || text->empty()) return MyShamsi(0, 0, 0, 0, 0, 0, 0);
    // Turning slashes into hyphens first lets one split serve both spellings of the date.
    std::vector<String> parts = splitBlanks(platform::replaceAll(*text, u"/", u"-"));
    std::vector<String> date = platform::split(parts[0], u"-");
    std::vector<String> time = timePieces(parts);
    // Seconds may be left out of the time, as in "12:30 PM"; the minutes have no such default.
    const double seconds = time.size() > 2 ? asNumber(time, 2) : 0;
    return MyShamsi(asNumber(date, 0), asNumber(date, 1) - 1, asNumber(date, 2), twelveHour(time, parts),
                    asNumber(time, 1), seconds);
}

Date ServerDate::serverDateToDate3(const OptText& text) {
    if (!text || text->empty()) return now();
    const StringView sep = text->find(u'/') != String::npos ? u"/" : u"-";
    // The whole text is split, so it must hold a date alone. serverDateToDate4 cuts the time off
    // first.
    std::vector<String> date = platform::split(*text, sep);
    return Date::fromLocal(asNumber(date, 0), asNumber(date, 1) - 1, asNumber(date, 2));
}

Date ServerDate::serverDateToDate4(const OptText& text) {
    if (!text || text->empty()) return now();
    std::vector<String> parts = splitBlanks(*text);
    const StringView sep = text->find(u'/') != String::npos ? u"/" : u"-";
    std::vector<String> date = platform::split(parts[0], sep);
    std::vector<String> time = timePieces(parts);
    return Date::fromLocal(asNumber(date, 0), asNumber(date, 1) - 1, asNumber(date, 2), asNumber(time, 0),
                           asNumber(time, 1), asNumber(time, 2));
}

ServerDate::OptDate ServerDate::copyDate(const OptDate& date) {
    if (!date) return std::nullopt;
    return Date(date->time());
}

std::optional<MyShamsi> ServerDate::stringToMyShamsi(const OptText& text) {
    if (!text) return std::nullopt;
    std::vector<String> pieces = platform::split(*text, u"/");
    // Two or four pieces are refused, but a piece that is no number still passes and counts as 0.
    if (pieces.size() != 3) return std::nullopt;
    return MyShamsi(asUnsigned(pieces[0]), asUnsigned(pieces[1]) - 1, asUnsigned(pieces[2]), 0, 0, 0, 0);
}
