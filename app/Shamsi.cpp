/*
 * Converts dates between the Gregorian and Persian calendars by way of a running day number. Each
 * direction counts the days since its own epoch, moves the count by 79 to the other one, then
 * peels off whole cycles, years and months. All steps are whole-number arithmetic on fields
 * already cut to 32 bits.
 */
#include "app/Shamsi.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/core/Number.h"

namespace {

constexpr int64_t gregorianDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int64_t persianDays[12] = {31, 31, 31, 31, 31, 31, 30, 30, 30, 30, 30, 29};

bool finite3(double a, double b, double c) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

Shamsi::Triple nanTriple() {
    const double n = std::numeric_limits<double>::quiet_NaN();
    return {n, n, n};
}

// Whole-number reading of a field, as the arithmetic cuts it (toward zero, wrapped to 32 bits).
int64_t cut(double v) {
    return platform::number::toInt32(v);
}

}  // namespace

Shamsi::Triple Shamsi::MiladiToShamsi(double year, double month, double day) {
    if (!finite3(year, month, day)) return nanTriple();
    const int64_t Y = cut(year);
    const int64_t gy = Y - 1600, gm = cut(month) - 1, gd = cut(day) - 1;
    int64_t n = 365 * gy + (gy + 3) / 4 - (gy + 99) / 100 + (gy + 399) / 400;
    for (int64_t i = 0; i < gm && i < 12; ++i) n += gregorianDays[i];
    if (gm > 1 && ((gy % 4 == 0 && gy % 100 != 0) || gy % 400 == 0)) n += 1;
    n += gd;
    // Day 0 is 1 January 1600, and 20 March 1600 is day 31 + 29 + 19 = 79. For 20 March 2024, n is
    // 154942 and j 154863, which comes out as 1403/1/1.
    int64_t j = n - 79;
    const int64_t np = j / 12053;
    j %= 12053;
    int64_t jy = 979 + 33 * np + 4 * (j / 1461);
    j %= 1461;
    // The first year of a four-year group is the long one with 366 days, hence the one day taken
    // off before dividing by 365.
    if (j >= 366) {
        jy += (j - 1) / 365;
        j = (j - 1) % 365;
    }
    int64_t i = 0;
    while (i < 11 && j >= persianDays[i]) {
        j -= persianDays[i];
        ++i;
    }
    return {double(jy), double(i + 1), double(j + 1)};
}

Shamsi::Triple Shamsi::ShamsiToMiladi(double year, double month, double day) {
    if (!finite3(year, month, day)) return nanTriple();
    const int64_t jy = cut(year) - 979, jm = cut(month) - 1, jd = cut(day) - 1;
    int64_t n = 365 * jy + 8 * (jy / 33) + ((jy % 33) + 3) / 4;
    for (int64_t i = 0; i < jm && i < 12; ++i) n += persianDays[i];
    n += jd;
    int64_t g = n + 79;
    int64_t gy = 1600 + 400 * (g / 146097);
    g %= 146097;
    bool leap = true;
    // Only the first century of 400 years has 36525 days; the others have 36524, as their opening
    // year is not a leap year.
    if (g >= 36525) {
        g -= 1;
        gy += 100 * (g / 36524);
        g %= 36524;
        if (g >= 365)
            g += 1;
        else
            leap = false;
    }
    gy += 4 * (g / 1461);
    g %= 1461;
    if (g >= 366) {
        leap = false;
        g -= 1;
        gy += g / 365;
        g %= 365;
    }
    int64_t i = 0;
    while (i < 11 && g >= gregorianDays[i] + (i == 1 && leap ? 1 : 0)) {
        g -= gregorianDays[i] + (i == 1 && leap ? 1 : 0);
        ++i;
    }
    return {double(gy), double(i + 1), double(g + 1)};
}

bool Shamsi::isLeapShamsi(double year) {
    if (!std::isfinite(year)) return false;
    int64_t r = (cut(year) - 979) % 33;
    // Brings a negative remainder into 0 to 32. Remainder 32 is divisible by 4 but excluded: 1403
    // gives 28 and is leap, 1407 gives 32 and is not, 1408 gives 0 and is.
    if (r < 0) r += 33;
    return r % 4 == 0 && r <= 28;
}
