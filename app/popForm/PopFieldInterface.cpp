/*
 * Reads the text of a field's box as a number, with or without a fraction.
 */
#include "app/popForm/PopFieldInterface.h"

#include <cmath>

namespace popForm {

std::optional<double> PopFieldInterface::readNumber(platform::StringView text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    double value = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits)
        value = value * 10 + (text[i] - u'0');
    if (i < text.size() && text[i] == u'.') {
        double scale = 0.1;
        for (++i; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits, scale /= 10)
            value += (text[i] - u'0') * scale;
    }
    // The whole text must be used up and hold a digit: "12a" and "-" give none, while "5." reads
    // as 5.
    if (digits == 0 || i != text.size()) return std::nullopt;
    return negative ? -value : value;
}

std::optional<double> PopFieldInterface::readWholeNumber(platform::StringView text) {
    auto n = readNumber(text);
    // "7.0" passes as 7, "7.5" gives none.
    if (!n || std::floor(*n) != *n) return std::nullopt;
    return n;
}

}  // namespace popForm
