#pragma once
// Reference shaping by FriBidi: bidi levels, Arabic joining, presentation forms with
// lam-alef ligatures, and reordering of one line into visual order. Used by the oracle
// test and the shaping benchmark; the app itself never links FriBidi.
#include <fribidi.h>

#include <vector>

#include "platform/core/String.h"

namespace texttest {

class FribidiShaper {
  public:
    // Marks are left where plain reordering puts them (in front of their letter), as the
    // app's shaper does; FRIBIDI_FLAG_REORDER_NSM would move them behind it.
    static constexpr FriBidiFlags kFlags =
        FRIBIDI_FLAG_SHAPE_MIRRORING | FRIBIDI_FLAG_SHAPE_ARAB_PRES | FRIBIDI_FLAG_SHAPE_ARAB_LIGA;

    // Visual line as UTF-32 code points; the buffers are reused between calls.
    const std::vector<FriBidiChar>& visual(const FriBidiChar* logical, size_t n) {
        str_.assign(logical, logical + n);
        types_.resize(n);
        brackets_.resize(n);
        levels_.resize(n);
        props_.resize(n);
        const auto len = static_cast<FriBidiStrIndex>(n);
        fribidi_get_bidi_types(str_.data(), len, types_.data());
        fribidi_get_bracket_types(str_.data(), len, types_.data(), brackets_.data());
        FriBidiParType base = FRIBIDI_PAR_ON;
        ok_ = fribidi_get_par_embedding_levels_ex(types_.data(), brackets_.data(), len, &base,
                                                  levels_.data()) != 0;
        if (!ok_) return str_;
        fribidi_get_joining_types(str_.data(), len, props_.data());
        fribidi_join_arabic(types_.data(), len, levels_.data(), props_.data());
        fribidi_shape(kFlags, levels_.data(), len, props_.data(), str_.data());
        ok_ = fribidi_reorder_line(kFlags, types_.data(), len, 0, base, levels_.data(), str_.data(),
                                   nullptr) != 0;
        return str_;
    }

    static std::vector<FriBidiChar> toUtf32(platform::StringView s) {
        std::vector<FriBidiChar> out;
        out.reserve(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            const char16_t c = s[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                out.push_back(0x10000 + ((FriBidiChar(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
                ++i;
            } else {
                out.push_back(c);
            }
        }
        return out;
    }

    // False when FriBidi reported a failure for the last line (out of memory).
    bool ok() const { return ok_; }

  private:
    bool ok_ = true;
    std::vector<FriBidiChar> str_;
    std::vector<FriBidiCharType> types_;
    std::vector<FriBidiBracketType> brackets_;
    std::vector<FriBidiLevel> levels_;
    std::vector<FriBidiArabicProp> props_;
};

}  // namespace texttest
