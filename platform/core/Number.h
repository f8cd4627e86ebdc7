#pragma once
// The runtime's text<->number rules, in one place. The app's data files and
// server replies are read with these, so every Part converts the same way.
#include <cstdint>
#include "platform/core/String.h"

namespace platform::number {

// Whole-text conversion: surrounding white space ignored, empty text is 0,
// "0x1F" is hex, "Infinity" is accepted, anything else that is not a number is NaN.
double toNumber(StringView text);
// Leading-number parsing: "12.5px" is 12.5, "px" is NaN.
double parseFloat(StringView text);
// Leading integer in a radix (0 = 10, or 16 with a "0x" prefix); NaN when no digit.
double parseInt(StringView text, int radix = 0);

// Conversions to integers wrap modulo 2^32; NaN and infinities give 0.
int32_t toInt32(double v);
uint32_t toUint32(double v);

// Shortest text that reads back as the same number: 1 -> "1", 0.1 -> "0.1",
// 1e21 -> "1e+21", NaN -> "NaN", -0 -> "0".
String toString(double v);
// Fixed number of decimals, rounded half away from zero.
String toFixed(double v, int digits);

bool isNaN(double v);

}  // namespace platform::number
