#pragma once
// The runtime's date value: one instant (ms since 1970-01-01 UTC, NaN when invalid) read and
// built through local-time or UTC calendar fields. Building from fields carries any
// out-of-range field into its neighbours (month 12 is January of the next year, day 0 the last
// day of the month before); a NaN or infinite field, or an instant beyond +-8.64e15 ms, gives
// an invalid date. Local time follows the process time zone (TZ) through the C library.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>

namespace platform {

class Date {
  public:
    static constexpr double msPerDay = 86400000.0;

    // An invalid date.
    Date() = default;
    explicit Date(double epochMs) : time_(clip(epochMs)) {}

    // From local fields, month 0 to 11, with carry.
    static Date fromLocal(double year, double month, double day = 1, double hours = 0, double minutes = 0,
                          double seconds = 0, double ms = 0) {
        double local = makeDate(makeDay(year, month, day), makeTime(hours, minutes, seconds, ms));
        if (std::isnan(local)) return Date();
        return Date(localToUtc(local));
    }
    // From UTC fields, month 0 to 11, with carry.
    static Date fromUTC(double year, double month, double day = 1, double hours = 0, double minutes = 0,
                        double seconds = 0, double ms = 0) {
        return Date(makeDate(makeDay(year, month, day), makeTime(hours, minutes, seconds, ms)));
    }

    double time() const { return time_; }
    bool valid() const { return !std::isnan(time_); }
    bool operator==(const Date& o) const { return time_ == o.time_ || (!valid() && !o.valid()); }

    // Local fields (NaN for an invalid date). Month 0 to 11, day of week 0 = Sunday.
    double fullYear() const { return field(local(), Year); }
    double month() const { return field(local(), Month); }
    double date() const { return field(local(), Day); }
    double day() const { return weekDay(local()); }
    double hours() const { return timeField(local(), 3600000.0, 24); }
    double minutes() const { return timeField(local(), 60000.0, 60); }
    double seconds() const { return timeField(local(), 1000.0, 60); }
    double milliseconds() const { return timeField(local(), 1.0, 1000); }

    double fullYearUTC() const { return field(time_, Year); }
    double monthUTC() const { return field(time_, Month); }
    double dateUTC() const { return field(time_, Day); }
    double dayUTC() const { return weekDay(time_); }
    double hoursUTC() const { return timeField(time_, 3600000.0, 24); }
    double minutesUTC() const { return timeField(time_, 60000.0, 60); }
    double secondsUTC() const { return timeField(time_, 1000.0, 60); }
    double millisecondsUTC() const { return timeField(time_, 1.0, 1000); }

    // UTC minus local time in minutes: zones ahead of UTC give a negative offset.
    double timezoneOffset() const {
        if (!valid()) return std::numeric_limits<double>::quiet_NaN();
        return -offsetMsAt(time_) / 60000.0;
    }

  private:
    enum Part { Year, Month, Day };
    double time_ = std::numeric_limits<double>::quiet_NaN();

    static double clip(double t) {
        if (!std::isfinite(t) || std::fabs(t) > 8.64e15) return std::numeric_limits<double>::quiet_NaN();
        return std::trunc(t) + 0.0;
    }
    // Days from 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
    static int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
        y -= m <= 2;
        const int64_t era = (y >= 0 ? y : y - 399) / 400;
        const int64_t yoe = y - era * 400;
        const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe - 719468;
    }
    static void civilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
        z += 719468;
        const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        const int64_t doe = z - era * 146097;
        const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const int64_t mp = (5 * doy + 2) / 153;
        d = doy - (153 * mp + 2) / 5 + 1;
        m = mp < 10 ? mp + 3 : mp - 9;
        y = yoe + era * 400 + (m <= 2);
    }
    static double makeDay(double year, double month, double day) {
        if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(day))
            return std::numeric_limits<double>::quiet_NaN();
        year = std::trunc(year);
        month = std::trunc(month);
        day = std::trunc(day);
        const double ym = year + std::floor(month / 12);
        if (std::fabs(ym) > 400000 || std::fabs(day) > 1e9) return std::numeric_limits<double>::quiet_NaN();
        const double mn = month - std::floor(month / 12) * 12;
        return double(daysFromCivil(int64_t(ym), int64_t(mn) + 1, 1)) + day - 1;
    }
    static double makeTime(double h, double m, double s, double ms) {
        if (!std::isfinite(h) || !std::isfinite(m) || !std::isfinite(s) || !std::isfinite(ms))
            return std::numeric_limits<double>::quiet_NaN();
        return std::trunc(h) * 3600000.0 + std::trunc(m) * 60000.0 + std::trunc(s) * 1000.0 + std::trunc(ms);
    }
    static double makeDate(double day, double time) {
        if (!std::isfinite(day) || !std::isfinite(time)) return std::numeric_limits<double>::quiet_NaN();
        const double t = day * msPerDay + time;
        return std::fabs(t) > 8.64e15 ? std::numeric_limits<double>::quiet_NaN() : t;
    }
    // Offset of local time from UTC (local - UTC) in ms at an instant.
    static double offsetMsAt(double t) {
        const time_t secs = static_cast<time_t>(std::floor(t / 1000.0));
        std::tm tm{};
        if (!localtime_r(&secs, &tm)) return 0;
        return double(tm.tm_gmtoff) * 1000.0;
    }
    // A local wall time (as ms) to its instant. A time repeated by a clock change takes the
    // earlier instant, a skipped one the offset in force before the change.
    static double localToUtc(double local) {
        const double before = offsetMsAt(local - msPerDay), after = offsetMsAt(local + msPerDay);
        const double u1 = local - before, u2 = local - after;
        const bool ok1 = offsetMsAt(u1) == before, ok2 = offsetMsAt(u2) == after;
        if (ok1 && ok2) return std::min(u1, u2);
        if (ok2) return u2;
        if (ok1 || before != after) return u1;
        return local - offsetMsAt(u1);
    }
    double local() const { return valid() ? time_ + offsetMsAt(time_) : time_; }
    static double field(double t, Part part) {
        if (std::isnan(t)) return t;
        int64_t y, m, d;
        civilFromDays(int64_t(std::floor(t / msPerDay)), y, m, d);
        return part == Year ? double(y) : part == Month ? double(m - 1) : double(d);
    }
    static double weekDay(double t) {
        if (std::isnan(t)) return t;
        int64_t days = int64_t(std::floor(t / msPerDay));
        return double(((days + 4) % 7 + 7) % 7);
    }
    static double timeField(double t, double unit, double count) {
        if (std::isnan(t)) return t;
        double inDay = t - std::floor(t / msPerDay) * msPerDay;
        return std::fmod(std::floor(inDay / unit), count);
    }
};

}  // namespace platform
