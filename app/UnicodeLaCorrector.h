#pragma once
// Final pass of the shaper: fuses lam-alef pairs of shaped, visual-order text into
// their ligatures and drops no-break spaces.
#include "platform/core/String.h"

class UnicodeLaCorrector {
public:
    static platform::String laCorrection(platform::StringView text);
    // In place; returns the new length of text.
    static size_t laCorrectionInPlace(char16_t* text, size_t length);
};
