#pragma once
// Gregorian <-> Persian (Solar Hijri) conversion on the 33-year arithmetic cycle, epoch
// 1 Farvardin 979 = 20 March 1600. Months are counted from 1 in both calendars. Days are not
// validated: a day past the month's end counts on into the next month. Dates before the
// epoch lie outside the arithmetic. A field that is not a finite number gives a triple of NaN.
#include <array>

class Shamsi {
  public:
    using Triple = std::array<double, 3>;  // year, month (1 to 12), day

    static Triple MiladiToShamsi(double year, double month, double day);
    static Triple ShamsiToMiladi(double year, double month, double day);

    // Esfand has 30 days in these years.
    static bool isLeapShamsi(double year);
};
