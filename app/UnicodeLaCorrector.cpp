#include "app/UnicodeLaCorrector.h"

namespace {

// In visual order the alef's final form stands before the lam's form.
char16_t ligatureOf(char16_t alef, char16_t lam) {
    if (lam == u'\uFEE0') {  // medial lam: final ligature
        switch (alef) {
            case u'\uFE84': return u'\uFEF8';
            case u'\uFE88': return u'\uFEFA';
            case u'\uFE82': return u'\uFEF6';
            case u'\uFE8E': return u'\uFEFC';
            default: return 0;
        }
    }
    if (lam == u'\uFEDF') {  // initial lam: isolated ligature
        switch (alef) {
            case u'\uFE84': return u'\uFEF7';
            case u'\uFE82': return u'\uFEF5';
            case u'\uFE88': return u'\uFEF9';
            default: return 0;  // plain alef with initial lam is fused only before the NBSP removal
        }
    }
    return 0;
}

}  // namespace

size_t UnicodeLaCorrector::laCorrectionInPlace(char16_t* s, size_t n) {
    // Pass 1: plain alef + initial lam, then deletion of no-break spaces. The fusion runs
    // first, so an alef and a lam that only meet once a no-break space has gone stay apart.
    size_t w = 0;
    for (size_t r = 0; r < n; ++r) {
        const char16_t c = s[r];
        if (c == u'\uFE8E' && r + 1 < n && s[r + 1] == u'\uFEDF') {
            s[w++] = u'\uFEFB';
            ++r;
        } else if (c != u'\u00A0') {
            s[w++] = c;
        }
    }
    // Pass 2: the other seven pairs. A pair never overlaps another (a ligature is neither an
    // alef nor a lam form), so one left-to-right pass equals the seven replacements in turn.
    n = w;
    w = 0;
    for (size_t r = 0; r < n; ++r) {
        const char16_t c = s[r];
        if (r + 1 < n) {
            if (char16_t lig = ligatureOf(c, s[r + 1])) {
                s[w++] = lig;
                ++r;
                continue;
            }
        }
        s[w++] = c;
    }
    return w;
}

platform::String UnicodeLaCorrector::laCorrection(platform::StringView text) {
    platform::String out(text);
    out.resize(laCorrectionInPlace(out.data(), out.size()));
    return out;
}
