#pragma once
// Final pass of the shaper: fuses lam-alef pairs of shaped, visual-order text into
// their ligatures and drops no-break spaces.
#include <cstddef>

#include "platform/core/String.h"

class UnicodeLaCorrector {
  public:
    static platform::String laCorrection(platform::StringView text);
    // Reads n units at src and writes the result at dst (dst may equal src or lie before
    // it in the same buffer); returns the result's length.
    static size_t laCorrectionInto(const char16_t* src, size_t n, char16_t* dst);
};
