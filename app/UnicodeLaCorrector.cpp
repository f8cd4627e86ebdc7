#include "app/UnicodeLaCorrector.h"

namespace {

// In visual order the alef's final form stands before the lam's form.
char16_t ligatureOf(char16_t alef, char16_t lam) {
    if (lam == u'\uFEE0') {  // medial lam: final ligature
        switch (alef) {
            case u'\uFE84':
                return u'\uFEF8';
            case u'\uFE88':
                return u'\uFEFA';
            case u'\uFE82':
                return u'\uFEF6';
            case u'\uFE8E':
                return u'\uFEFC';
            default:
                return 0;
        }
    }
    if (lam == u'\uFEDF') {  // initial lam: isolated ligature
        switch (alef) {
            case u'\uFE84':
                return u'\uFEF7';
            case u'\uFE82':
                return u'\uFEF5';
            case u'\uFE88':
                return u'\uFEF9';
            default:
                return 0;
        }
    }
    return 0;
}

}  // namespace

// The pass is nine replacements in turn: plain alef + initial lam, then the deletion of
// no-break spaces, then the seven other pairs. One left-to-right sweep gives the same
// result: a pair never overlaps another (a ligature is neither an alef nor a lam form), and
// plain alef + initial lam fuses only when the two were adjacent before the deletion.
size_t UnicodeLaCorrector::laCorrectionInto(const char16_t* src, size_t n, char16_t* dst) {
    size_t w = 0;
    bool adjacent = false;  // dst[w - 1] stood right before the current unit in the input
    for (size_t r = 0; r < n; ++r) {
        const char16_t c = src[r];
        if (c == u'\u00A0') {
            adjacent = false;
            continue;
        }
        if (w > 0 && (c == u'\uFEDF' || c == u'\uFEE0')) {
            const char16_t prev = dst[w - 1];
            char16_t lig = ligatureOf(prev, c);
            if (!lig && adjacent && prev == u'\uFE8E' && c == u'\uFEDF') lig = u'\uFEFB';
            if (lig) {
                dst[w - 1] = lig;
                adjacent = true;
                continue;
            }
        }
        dst[w++] = c;
        adjacent = true;
    }
    return w;
}

platform::String UnicodeLaCorrector::laCorrection(platform::StringView text) {
    platform::String out(text);
    out.resize(laCorrectionInto(out.data(), out.size(), out.data()));
    return out;
}
