/*
 * Converts text between UTF-8 and 16-bit code units and offers small helpers for such text. Both
 * decoders run decodeUtf8 and differ only in whether encoded surrogates pass; toUtf8 goes the
 * other way and joins surrogate pairs before encoding. Neither direction reports failure: what
 * cannot be converted becomes U+FFFD. The helpers work on single code units, so they know nothing
 * of pairs or locales, and those that return text build new strings.
 */
#include "platform/core/String.h"

namespace platform {

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Ill-formed input follows the Unicode standard's practice for U+FFFD: each maximal subpart
// of a sequence (the longest start of a well-formed sequence, or else one byte) becomes one
// U+FFFD, and decoding resumes at the byte that broke it. Encoded surrogates (ED A0..BF),
// overlong forms and values above U+10FFFF are never well-formed, so they never reach the text
// (unless `surrogates` is set, for fromGeneralizedUtf8).
namespace {
String decodeUtf8(std::string_view in, bool surrogates) {
    String out;
    // Enough for any input, as the output never has more units than the input has bytes: even an
    // ill-formed part uses at least one byte for its one U+FFFD.
    out.reserve(in.size());
    const size_t n = in.size();
    auto byte = [&](size_t k) { return static_cast<unsigned char>(in[k]); };
    size_t i = 0;
    while (i < n) {
        const unsigned char c = byte(i);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        // The sequence's length, and the range its second byte must fall in (Table 3-7).
        size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED && !surrogates) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        }
        if (len == 0) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte: the mask is 1F, 0F or 07 for lengths 2, 3 and
        // 4.
        char32_t cp = c & (0x7F >> len);
        size_t k = 1;
        for (; k < len && i + k < n; ++k) {
            const unsigned char b = byte(i + k);
            if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) break;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Only the accepted bytes are passed over. E2 82 41 breaks at k = 2, so it gives one
        // U+FFFD and the 41 is then read afresh as "A".
        i += k;
        if (k < len) {
            out.push_back(0xFFFD);
        } else if (cp >= 0x10000) {
            // U+1F600 leaves F600 here, which splits into D800 + 3D and DC00 + 200, the pair D83D
            // DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}
}  // namespace

String fromUtf8(std::string_view in) { return decodeUtf8(in, false); }
String fromGeneralizedUtf8(std::string_view in) { return decodeUtf8(in, true); }

std::string toUtf8(StringView in) {
    std::string out;
    out.reserve(in.size() * 2);
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        if (isHighSurrogate(in[i]) && i + 1 < in.size() && isLowSurrogate(in[i + 1])) {
            cp = 0x10000 + ((in[i] - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            // The low half is already part of cp; without this step it would be met again and
            // written as U+FFFD.
            ++i;
        } else if (isHighSurrogate(in[i]) || isLowSurrogate(in[i])) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

String toLower(StringView s) {
    String r(s);
    for (auto& c : r)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return r;
}

String toUpper(StringView s) {
    String r(s);
    for (auto& c : r)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return r;
}

static bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0xA0 ||
           c == 0xFEFF || c == 0x2028 || c == 0x2029 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

String trim(StringView s) {
    size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b])) ++b;
    while (e > b && isSpace(s[e - 1])) --e;
    return String(s.substr(b, e - b));
}

std::vector<String> split(StringView s, StringView sep) {
    std::vector<String> out;
    // An empty separator cuts between all code units, so a surrogate pair falls into two lone
    // halves, and empty text gives no parts.
    if (sep.empty()) {
        for (char16_t c : s) out.emplace_back(1, c);
        return out;
    }
    size_t pos = 0;
    while (true) {
        size_t f = s.find(sep, pos);
        // The rest is added even when empty, so there is one part more than there are separators:
        // "a,,b," gives "a", "", "b" and "".
        if (f == StringView::npos) {
            out.emplace_back(s.substr(pos));
            break;
        }
        out.emplace_back(s.substr(pos, f - pos));
        pos = f + sep.size();
    }
    return out;
}

String join(const std::vector<String>& parts, StringView sep) {
    String r;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) r.append(sep);
        r.append(parts[i]);
    }
    return r;
}

String replaceAll(StringView s, StringView from, StringView to) {
    // An empty pattern would be found at pos without moving it on, and the loop would never end.
    if (from.empty()) return String(s);
    String r;
    size_t pos = 0;
    while (true) {
        size_t f = s.find(from, pos);
        if (f == StringView::npos) break;
        r.append(s.substr(pos, f - pos));
        r.append(to);
        // The search goes on in s after the match, so inserted text is not searched: replacing "a"
        // by "aa" ends normally.
        pos = f + from.size();
    }
    r.append(s.substr(pos));
    return r;
}

bool startsWith(StringView s, StringView p) { return s.substr(0, p.size()) == p; }
// The size test must come first: otherwise the unsigned subtraction would wrap and substr would
// throw.
bool endsWith(StringView s, StringView p) { return s.size() >= p.size() && s.substr(s.size() - p.size()) == p; }

}  // namespace platform
