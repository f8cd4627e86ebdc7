/*
 * Turns UTF-16 text into doubles and doubles back into text. toNumber and parseFloat both rest on
 * scanDecimal, which reports how many code units it used: the first demands that this be the whole
 * trimmed text, the second accepts a prefix. Hex and other radixes are summed digit by digit
 * through digitValue instead. In the other direction toString lays out the shortest digits itself,
 * and toFixed falls back to it when its own buffer is too small.
 */
#include "platform/core/Number.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace platform::number {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isWs(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0xA0 ||
           c == 0xFEFF || c == 0x2028 || c == 0x2029;
}

// Anything that is not a letter or digit gives 99, above the largest radix of 36, so callers need
// only one comparison with the radix to reject it.
int digitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    return 99;
}

// Longest decimal literal at the start of s: [+-](digits[.digits]|.digits)[e[+-]digits] or [+-]Infinity.
// Returns the count of code units used (0 = none) and the value.
size_t scanDecimal(StringView s, double& out) {
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        neg = s[i] == u'-';
        ++i;
    }
    if (s.substr(i, 8) == u"Infinity") {
        out = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return i + 8;
    }
    // The sign stays out of this copy because from_chars rejects a leading plus; it is applied to
    // the result at the end.
    std::string ascii;
    size_t intDigits = 0, fracDigits = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
        ascii.push_back(static_cast<char>(s[i++]));
        ++intDigits;
    }
    if (i < s.size() && s[i] == u'.') {
        size_t j = i + 1;
        std::string frac;
        while (j < s.size() && s[j] >= u'0' && s[j] <= u'9') {
            frac.push_back(static_cast<char>(s[j++]));
            ++fracDigits;
        }
        if (intDigits || fracDigits) {
            ascii += '.';
            ascii += frac;
            i = j;
        }
    }
    if (!intDigits && !fracDigits) return 0;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        // The exponent is read ahead with j and kept only if it has a digit, so "2em" uses one
        // unit: parseFloat gives 2 and toNumber gives NaN.
        size_t j = i + 1;
        std::string ex = "e";
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) ex.push_back(static_cast<char>(s[j++]));
        size_t d = 0;
        while (j < s.size() && s[j] >= u'0' && s[j] <= u'9') {
            ex.push_back(static_cast<char>(s[j++]));
            ++d;
        }
        if (d) {
            ascii += ex;
            i = j;
        }
    }
    double v = 0;
    auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars leaves v untouched on range errors: decide overflow vs underflow by exponent.
        v = (ascii.find("e-") != std::string::npos) ? 0.0 : std::numeric_limits<double>::infinity();
    }
    out = neg ? -v : v;
    return i;
}
}  // namespace

bool isNaN(double v) { return std::isnan(v); }

double toNumber(StringView text) {
    size_t b = 0, e = text.size();
    while (b < e && isWs(text[b])) ++b;
    while (e > b && isWs(text[e - 1])) --e;
    StringView s = text.substr(b, e - b);
    // Needed before scanDecimal too: for empty text its count of 0 would equal the size, and v
    // would be returned unset.
    if (s.empty()) return 0;
    size_t i = 0;
    bool neg = false;
    if (s[0] == u'+' || s[0] == u'-') {
        neg = s[0] == u'-';
        i = 1;
    }
    // A digit must follow the prefix; "0x" alone goes on to scanDecimal, which stops at the x, so
    // the result is NaN. A sign is allowed: "-0x1F" gives -(1 * 16 + 15) = -31.
    if (s.size() > i + 2 && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        double v = 0;
        for (size_t k = i + 2; k < s.size(); ++k) {
            int d = digitValue(s[k]);
            if (d >= 16) return kNaN;
            v = v * 16 + d;
        }
        return neg ? -v : v;
    }
    double v;
    size_t used = scanDecimal(s, v);
    if (used != s.size()) return kNaN;
    return v;
}

double parseFloat(StringView text) {
    size_t b = 0;
    while (b < text.size() && isWs(text[b])) ++b;
    double v;
    if (scanDecimal(text.substr(b), v) == 0) return kNaN;
    return v;
}

double parseInt(StringView text, int radix) {
    size_t i = 0;
    while (i < text.size() && isWs(text[i])) ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        neg = text[i] == u'-';
        ++i;
    }
    if ((radix == 0 || radix == 16) && i + 1 < text.size() && text[i] == u'0' &&
        (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        radix = 16;
        i += 2;
    }
    if (radix == 0) radix = 10;
    if (radix < 2 || radix > 36) return kNaN;
    double v = 0;
    size_t start = i;
    while (i < text.size() && digitValue(text[i]) < radix) v = v * radix + digitValue(text[i++]);
    if (i == start) return kNaN;
    return neg ? -v : v;
}

uint32_t toUint32(double v) {
    if (!std::isfinite(v)) return 0;
    double t = std::trunc(v);
    double m = std::fmod(t, 4294967296.0);
    // fmod keeps the sign of v, and casting a negative double to unsigned is undefined. For -1, m
    // becomes 4294967295, which toInt32 turns back into -1.
    if (m < 0) m += 4294967296.0;
    return static_cast<uint32_t>(m);
}

int32_t toInt32(double v) { return static_cast<int32_t>(toUint32(v)); }

String toString(double v) {
    if (std::isnan(v)) return u"NaN";
    if (v == 0) return u"0";
    if (std::isinf(v)) return v < 0 ? u"-Infinity" : u"Infinity";
    String sign = v < 0 ? u"-" : u"";
    double a = std::fabs(v);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    size_t epos = sci.find('e');
    std::string mant = sci.substr(0, epos);
    int exp10 = std::stoi(sci.substr(epos + 1));
    std::string digits;
    for (char c : mant)
        if (c != '.') digits.push_back(c);
    // k is the count of digits and n the position of the decimal point among them. 1500 has digits
    // "15" and n = 4, so two zeros are added; 123.45 has n = 3 and splits after "123"; 0.1 has n =
    // 0 and becomes "0.1"; 1e-7 has n = -6 and takes the exponent form.
    int k = static_cast<int>(digits.size());
    int n = exp10 + 1;
    std::string out;
    if (k <= n && n <= 21) {
        out = digits + std::string(n - k, '0');
    } else if (0 < n && n <= 21) {
        out = digits.substr(0, n) + "." + digits.substr(n);
    } else if (-6 < n && n <= 0) {
        out = "0." + std::string(-n, '0') + digits;
    } else {
        out = digits.substr(0, 1);
        if (k > 1) out += "." + digits.substr(1);
        out += "e";
        out += (n - 1 >= 0) ? "+" : "-";
        out += std::to_string(std::abs(n - 1));
    }
    return sign + fromUtf8(out);
}

String toFixed(double v, int digits) {
    if (std::isnan(v)) return u"NaN";
    if (digits < 0) digits = 0;
    double p = std::pow(10.0, digits);
    // Rounding first settles exact ties away from zero: 2.5 with no decimals becomes 3, where
    // to_chars alone would give 2.
    double r = std::round(v * p) / p;
    char buf[128];
    auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, digits);
    if (res.ec != std::errc()) return toString(v);
    std::string s(buf, res.ptr);
    // -0.001 at two decimals prints as "-0.00"; a text of only zeros loses its minus.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return fromUtf8(s);
}

}  // namespace platform::number
