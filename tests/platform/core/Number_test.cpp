/*
 * Checks the conversions between text, doubles and 32-bit integers, mostly as tables of input and
 * expected result. Three ways of reading text run over the same rows, so that their differences
 * stand side by side. Other tests cover wrapping to 32 bits, writing numbers as text with fixed or
 * free precision, and the round trip from number to text and back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/Number.h"

using namespace platform;
namespace num = platform::number;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// NaN is unequal to itself, so a plain comparison would fail exactly when NaN is the right answer.
void expectSame(double got, double want, const std::string& what) {
    if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << what << " gave " << got;
    else
        EXPECT_EQ(got, want) << what;
}
}  // namespace

TEST(NumberRules, TextToNumber) {
    struct Case {
        const char* text;
        double toNumber, parseFloat, parseInt;
    };
    // toNumber needs the whole text to be a number and takes blank text as 0. The other two read
    // the longest valid start and give NaN if there is none. For "1e3" parseInt stops at the e and
    // gives 1; for "0x1F" parseFloat stops at the x and gives 0, while parseInt reads hexadecimal.
    const Case cases[] = {
        {"", 0, kNaN, kNaN},
        {"   ", 0, kNaN, kNaN},
        {" 12 ", 12, 12, 12},
        {"\t\n12\r\n", 12, 12, 12},
        {"12px", kNaN, 12, 12},
        {"12.5px", kNaN, 12.5, 12},
        {"px", kNaN, kNaN, kNaN},
        {"0x1F", 31, 0, 31},
        {"0X1f", 31, 0, 31},
        {"-12.5", -12.5, -12.5, -12},
        {"+3", 3, 3, 3},
        {".5", 0.5, 0.5, kNaN},
        {"5.", 5, 5, 5},
        {"1e3", 1000, 1000, 1},
        {"1e", kNaN, 1, 1},
        {"Infinity", kInf, kInf, kNaN},
        {"-Infinity", -kInf, -kInf, kNaN},
        {"1 2", kNaN, 1, 1},
        {"007", 7, 7, 7},
        {"\xC2\xA0"
         "4",
         4, 4, 4},  // no-break space counts as white space
        {"1e400", kInf, kInf, 1},
    };
    for (const Case& c : cases) {
        String t = fromUtf8(c.text);
        expectSame(num::toNumber(t), c.toNumber, std::string("toNumber '") + c.text + "'");
        expectSame(num::parseFloat(t), c.parseFloat, std::string("parseFloat '") + c.text + "'");
        expectSame(num::parseInt(t), c.parseInt, std::string("parseInt '") + c.text + "'");
    }
    // The second argument is the radix: ff is 15 * 16 + 15 = 255. The digit 9 does not exist in
    // base 8, so nothing can be read and the result is NaN.
    expectSame(num::parseInt(u"ff", 16), 255, "parseInt ff/16");
    expectSame(num::parseInt(u"101", 2), 5, "parseInt 101/2");
    expectSame(num::parseInt(u"9", 8), kNaN, "parseInt 9/8");
}

TEST(NumberRules, IntegerWrapping) {
    struct Case {
        double in;
        int32_t i32;
        uint32_t u32;
    };
    // The fraction is cut off towards zero, then the rest is taken modulo 2^32. So -1.9 becomes
    // -1, which is 4294967295 unsigned, and 2147483648 comes out as the lowest signed value. NaN
    // and the infinities have no remainder and give 0.
    const Case cases[] = {
        {4294967295.0, -1, 4294967295u},
        {-1, -1, 4294967295u},
        {2147483648.0, INT32_MIN, 2147483648u},
        {4294967296.0, 0, 0},
        {1.9, 1, 1},
        {-1.9, -1, 4294967295u},
        {kNaN, 0, 0},
        {kInf, 0, 0},
        {-kInf, 0, 0},
        {-0.0, 0, 0},
        {1e20, 1661992960, 1661992960u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(num::toInt32(c.in), c.i32) << c.in;
        EXPECT_EQ(num::toUint32(c.in), c.u32) << c.in;
    }
}

TEST(NumberRules, NumberToText) {
    struct Case {
        double in;
        const char16_t* text;
    };
    // The rows sit on both sides of the switch to exponents: 1e20 and 0.000001 are written out in
    // full, 1e21 and 1e-7 are not. Otherwise the text has just enough digits to read back as the
    // same double, hence the long tail of 0.1 + 0.2.
    const Case cases[] = {
        {1, u"1"},
        {0.1, u"0.1"},
        {-0.0, u"0"},
        {kNaN, u"NaN"},
        {kInf, u"Infinity"},
        {-kInf, u"-Infinity"},
        {1e21, u"1e+21"},
        {1e20, u"100000000000000000000"},
        {123.456, u"123.456"},
        {-5.5, u"-5.5"},
        {1e-7, u"1e-7"},
        {0.000001, u"0.000001"},
        {0.1 + 0.2, u"0.30000000000000004"},
        {1.5e300, u"1.5e+300"},
        {4294967295.0, u"4294967295"},
    };
    for (const Case& c : cases) EXPECT_EQ(num::toString(c.in), c.text) << c.in;

    EXPECT_EQ(num::toFixed(1.005, 2), u"1.00");  // 1.005 is stored just below 1.005
    // An exact half rounds away from zero, so 2.5 gives 3 and -2.5 gives -3, not the even
    // neighbour 2.
    EXPECT_EQ(num::toFixed(2.5, 0), u"3");
    EXPECT_EQ(num::toFixed(-2.5, 0), u"-3");
    EXPECT_EQ(num::toFixed(0.5, 1), u"0.5");
    EXPECT_EQ(num::toFixed(1234.5678, 2), u"1234.57");
    EXPECT_EQ(num::toFixed(kNaN, 2), u"NaN");
    EXPECT_TRUE(num::isNaN(num::toNumber(u"abc")));
    EXPECT_FALSE(num::isNaN(0));
}

TEST(NumberRules, RoundTripThroughText) {
    // The list includes the smallest and the largest positive finite double. The comparison is
    // exact, so a single lost digit fails.
    for (double v : {0.1, 1.0 / 3, 123456789.125, 5e-324, 1.7976931348623157e308, -2.5e-10})
        EXPECT_EQ(num::toNumber(num::toString(v)), v) << v;
}
