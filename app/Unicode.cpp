#include "app/Unicode.h"

#include <algorithm>
#include <cmath>

#include "app/UnicodeLaCorrector.h"
#include "app/com/dravixapp/StringFunctions.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/display/TextField.h"

using platform::String;
using platform::StringView;

// ---------------------------------------------------------------- letter table

std::optional<StringView> UnicodeLetterTable::find(StringView key) const {
    if (key.size() != 1) return std::nullopt;
    const UnicodeLetterEntry* e = find(key[0]);
    if (!e) return std::nullopt;
    return e->text();
}

void UnicodeLetterTable::add(char16_t key, StringView entry) {
    UnicodeLetterEntry e;
    e.length = static_cast<uint8_t>(std::min<size_t>(entry.size(), e.chars.size()));
    std::copy_n(entry.begin(), e.length, e.chars.begin());
    uint8_t* slot = nullptr;
    if (key < 0x100) {
        slot = &latin_[key];
    } else if ((key & 0xFF00) == 0x0600) {
        slot = &arabic_[key & 0xFF];
    } else {
        return;  // the table holds Latin-1 and Arabic keys only
    }
    if (*slot) {
        entries_[*slot - 1u] = e;
        return;
    }
    entries_.push_back(e);
    keys_.push_back(key);
    *slot = static_cast<uint8_t>(entries_.size());
}

namespace {

struct LetterForms {
    char16_t key, isolated, final, medial, initial;
};

// Presentation forms as the app shows them; rows that depart from the standard are
// deliberate (Persian glyphs for kaf and yeh, plain isolated heh, and so on).
constexpr LetterForms kLetters[] = {
    {0x0622, 0xFE81, 0xFE82, 0xFE82, 0xFE81}, {0x0623, 0xFE83, 0xFE84, 0xFE84, 0xFE83},
    {0x0624, 0xFE85, 0xFE86, 0xFE86, 0xFE85}, {0x0625, 0xFE87, 0xFE88, 0xFE88, 0xFE87},
    {0x0626, 0x0621, 0xFE8A, 0xFE8C, 0xFE8B}, {0x0627, 0xFE8D, 0xFE8E, 0xFE8E, 0xFE8D},
    {0x0628, 0xFE8F, 0xFE90, 0xFE92, 0xFE91}, {0x062A, 0xFE95, 0xFE96, 0xFE98, 0xFE97},
    {0x062B, 0xFE99, 0xFE9A, 0xFE9C, 0xFE9B}, {0x062C, 0xFE9D, 0xFE9E, 0xFEA0, 0xFE9F},
    {0x062D, 0xFEA1, 0xFEA2, 0xFEA4, 0xFEA3}, {0x062E, 0xFEA5, 0xFEA6, 0xFEA8, 0xFEA7},
    {0x062F, 0xFEA9, 0xFEAA, 0xFEAA, 0xFEA9}, {0x0630, 0xFEAB, 0xFEAC, 0xFEAC, 0xFEAB},
    {0x0631, 0xFEAD, 0xFEAE, 0xFEAE, 0xFEAD}, {0x0632, 0xFEAF, 0xFEB0, 0xFEB0, 0xFEAF},
    {0x0633, 0xFEB1, 0xFEB2, 0xFEB4, 0xFEB3}, {0x0634, 0xFEB5, 0xFEB6, 0xFEB8, 0xFEB7},
    {0x0635, 0xFEB9, 0xFEBA, 0xFEBC, 0xFEBB}, {0x0636, 0xFEBD, 0xFEBE, 0xFEC0, 0xFEBF},
    {0x0637, 0xFEC1, 0xFEC2, 0xFEC4, 0xFEC3}, {0x0638, 0xFEC5, 0xFEC6, 0xFEC8, 0xFEC7},
    {0x0639, 0xFEC9, 0xFECA, 0xFECC, 0xFECB}, {0x063A, 0xFECD, 0xFECE, 0xFED0, 0xFECF},
    {0x0641, 0xFED1, 0xFED2, 0xFED4, 0xFED3}, {0x0642, 0xFED5, 0xFED6, 0xFED8, 0xFED7},
    {0x0643, 0xFB8E, 0xFB8F, 0xFB91, 0xFB90}, {0x0644, 0xFEDD, 0xFEDE, 0xFEE0, 0xFEDF},
    {0x0645, 0xFEE1, 0xFEE2, 0xFEE4, 0xFEE3}, {0x0646, 0xFEE5, 0xFEE6, 0xFEE8, 0xFEE7},
    {0x0647, 0x0647, 0xFEEA, 0xFEEC, 0xFEEB}, {0x0648, 0xFEED, 0xFEEE, 0xFEEE, 0xFEED},
    {0x0649, 0xFBFC, 0xFBFD, 0xFEF4, 0xFBFE}, {0x064A, 0xFBFC, 0xFBFD, 0xFEF4, 0xFBFE},
    {0x067E, 0xFB56, 0xFB57, 0xFB59, 0xFB58}, {0x0686, 0xFB7A, 0xFB7B, 0xFB7D, 0xFB7C},
    {0x0695, 0x0695, 0xFEAE, 0xFEAE, 0xFEAD}, {0x0698, 0xFB8A, 0xFB8B, 0xFB8B, 0xFB8A},
    {0x06A9, 0xFB8E, 0xFB8F, 0xFB91, 0xFB90}, {0x06AF, 0xFB92, 0xFB93, 0xFB95, 0xFB94},
    {0x06B5, 0x06B5, 0xFEDE, 0xFEE0, 0xFEDF}, {0x06C0, 0xFBA4, 0xFBA5, 0xFBA5, 0xFEEB},
    {0x06C6, 0x06C6, 0xFEEE, 0xFEEE, 0x06C6}, {0x06CC, 0xFBFC, 0xFBFD, 0xFEF4, 0xFBFE},
    {0x06CE, 0x06CE, 0xFBFD, 0xFEF4, 0xFBFE},
};
constexpr LetterForms kTehMarbuta = {0x0629, 0xFE93, 0xFE94, 0xFEEC, 0xFEEB};

String letterEntry(const LetterForms& f) {
    // Fillers sit between the forms; they are never shown.
    char16_t filler = (f.medial == f.final) ? u'\uFE97' : u'\uFE98';
    if (f.key == 0x06C0) filler = u' ';
    const char16_t e[7] = {f.isolated, u' ', f.final, filler, f.medial, filler, f.initial};
    return String(e, 7);
}

UnicodeLetterTable buildTable(bool numCorrection) {
    UnicodeLetterTable t;
    for (const LetterForms& f : kLetters) t.add(f.key, letterEntry(f));
    t.add(u'\u061F', u"\u061F");
    t.add(u'\u0640', String(6, u'\u0640'));
    t.add(u'\u00AB', u"\u00BB");
    t.add(u'\u00BB', u"\u00AB");
    t.add(u'[', u"]");
    t.add(u']', u"[");
    t.add(u'(', u")");
    t.add(u')', u"(");
    t.add(u'\u066A', u"%");
    for (char16_t mark : {u'\u064B', u'\u064D', u'\u064E', u'\u064F', u'\u0650', u'\u0651', u'\u0652'})
        t.add(mark, String(2, mark));
    t.add(u'\u064C', u"\uE824\uE824");  // DAMMATAN is drawn by a private-use glyph of the app's fonts
    t.add(kTehMarbuta.key, letterEntry(kTehMarbuta));
    if (numCorrection) {
        for (char16_t d = 0; d < 10; ++d) t.add(static_cast<char16_t>(0x06F0 + d), String(1, u'0' + d));
        for (char16_t d = 0; d < 10; ++d) t.add(static_cast<char16_t>(0x0660 + d), String(1, u'0' + d));
    }
    t.add(u',', u"\u060C");
    return t;
}

inline bool contains(const String& set, char16_t c) {
    return set.find(c) != String::npos;
}

inline bool isHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
inline bool isLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

Unicode::Unicode(bool numCorrection)
    : QVDlistChr(buildTable(numCorrection)), typeHirostic(65536, -1), helperObject(65536, -1) {
    // revertConvert: a form maps back to the first key that shows it; fillers only when no
    // key shows the character as a form. Persian yeh and keheh come first, so their shared
    // forms revert to the Persian letters rather than to alef maksura or Arabic kaf.
    std::vector<char16_t> order = {u'\u06CC', u'\u06A9'};
    for (char16_t k : QVDlistChr.keys())
        if (k != u'\u06CC' && k != u'\u06A9') order.push_back(k);
    auto addRevert = [&](char16_t shown, char16_t key) {
        if (shown < 0x96) return;
        for (const auto& [s, k] : revertMap_)
            if (s == shown) return;
        revertMap_.emplace_back(shown, key);
    };
    for (char16_t k : order) {
        const UnicodeLetterEntry* e = QVDlistChr.find(k);
        if (!e) continue;
        if (e->length == 7) {
            for (int p : {0, 2, 4, 6}) addRevert(e->chars[p], k);
        } else {
            addRevert(e->chars[0], k);
        }
    }
    for (char16_t k : order) {
        const UnicodeLetterEntry* e = QVDlistChr.find(k);
        if (e && e->length == 7) {
            for (int p : {1, 3, 5}) addRevert(e->chars[p], k);
        }
    }
    std::sort(revertMap_.begin(), revertMap_.end());
}

int32_t Unicode::QVDfindeType(char16_t c) {
    int8_t& memo = typeHirostic[c];
    if (memo >= 0) return memo;
    int32_t type = 0;
    if (const UnicodeLetterEntry* e = QVDlistChr.find(c)) {
        const auto& s = e->chars;
        if (e->length == 6 && s[2] == s[1]) {
            type = 3;
        } else if (e->length == 1) {
            type = 0;
        } else if (e->length == 2) {
            type = 4;
        } else if (e->length >= 7 && s[4] == s[2]) {
            type = 1;
        } else if (e->length >= 7 && s[4] == s[6]) {
            type = 2;
        } else if (e->length >= 7 && s[0] == s[4]) {
            type = 0;
        } else {
            type = 3;
        }
    }
    memo = static_cast<int8_t>(type);
    return type;
}

String Unicode::QVDbekesh(StringView text, int form) const {
    if (form == -1) {
        if (auto e = QVDlistChr.find(text); e && e->size() == 1) return String(*e);
        return String(text);
    }
    static constexpr int kPosition[4] = {0, 2, 6, 4};
    if (form < 0 || form > 3) return String(text);
    auto e = QVDlistChr.find(text);
    if (!e || e->empty()) return String(text);
    const size_t pos = std::min<size_t>(static_cast<size_t>(kPosition[form]), e->size() - 1);
    return String(1, (*e)[pos]);
}

// ---------------------------------------------------------------- direction

bool Unicode::directionOf(char16_t c, bool lookingForard) {
    int8_t& memo = helperObject[c];
    bool ltr;
    if (memo >= 0) {
        ltr = memo == 1;
    } else {
        if (contains(forceToEnglish, c) || contains(adad, c)) {
            ltr = true;
        } else if (c == halfSpace1 || c == halfSpace2) {
            ltr = false;
        } else {
            ltr = !QVDlistChr.contains(c) && c < 1417 && !contains(estesna, c);
        }
        memo = ltr ? 1 : 0;
    }
    if (!lookingForard && !contains(notSureChars, c)) lastRtlStatus = ltr;
    return ltr;
}

bool Unicode::QVDisEnglish(char16_t c, StringView whole, size_t index, bool hasWhole, bool lookingForard) {
    if (smartTextAlign && hasWhole) {
        if (contains(floatingChars, c)) {
            // Floating characters take the direction of the first following character that
            // is not floating itself; at the end of the text, the last decided direction.
            bool result = lastRtlStatus;
            size_t j = index + 1;
            if (index < floatScanEnd_) {
                j = floatScanEnd_;  // a run of floating characters is scanned once
            } else {
                while (j < whole.size() && contains(floatingChars, whole[j])) ++j;
                floatScanEnd_ = j;
            }
            if (j < whole.size()) {
                const char16_t d = whole[j];
                result = (contains(forceToEnglish, d) || contains(adad, d)) ? true : directionOf(d, true);
            }
            if (!lookingForard) lastRtlStatus = result;
            return result;
        }
        if (contains(forceToEnglish, c) || contains(adad, c)) return true;
    }
    return directionOf(c, lookingForard);
}

int Unicode::typeAsNeighbour(char16_t c) {
    // A character forced left to right joins nothing, whatever its letter.
    if (contains(forceToEnglish, c) || contains(adad, c)) return 0;
    return QVDfindeType(c);
}

// ---------------------------------------------------------------- shaping

namespace {

// Membership of a switch set, rebuilt whenever the set's text has changed.
struct CharSetSnapshot {
    String source;
    bool built = false;
    std::array<uint64_t, 2> ascii{};
    String other;

    void refresh(const String& set) {
        if (built && set == source) return;
        source = set;
        built = true;
        ascii = {};
        other.clear();
        for (char16_t c : set) {
            if (c < 128) {
                ascii[c >> 6] |= uint64_t{1} << (c & 63);
            } else {
                other.push_back(c);
            }
        }
    }
    bool has(char16_t c) const {
        if (c < 128) return (ascii[c >> 6] >> (c & 63)) & 1;
        return !other.empty() && other.find(c) != String::npos;
    }
};

thread_local CharSetSnapshot notSureSnapshot;

}  // namespace

String Unicode::toUnicode(StringView text, int style) {
    if (text.empty()) return String();
    lastRtlStatus = true;
    const String t = farsiCorrection(text);
    const size_t n = t.size();

    // With the app's switches (no context mode, nothing forced left to right) direction and
    // joining come straight from the memos; the general path runs the full direction test.
    const bool general = smartTextAlign || !forceToEnglish.empty() || adad != kAdad;
    CharSetSnapshot& notSure = notSureSnapshot;
    notSure.refresh(notSureChars);
    bool lastLtr = true;
    auto typeOf = [&](char16_t ch) -> int {
        if (general) return typeAsNeighbour(ch);
        const int8_t m = typeHirostic[ch];
        return m >= 0 ? m : QVDfindeType(ch);
    };

    // Every glyph and every flushed run goes in front of what came before, so the output
    // is written from its right end towards its left.
    String out(n, u'\0');
    size_t pos = n;
    size_t runStart = 0, runLength = 0;
    std::vector<std::pair<size_t, char16_t>> mirrored;  // only used when brackets are forced LTR

    auto flushRun = [&] {
        if (runLength == 0) return;
        pos -= runLength;
        if (runLength == 1) {
            // A lone digit or percent sign shows its replacement ("5" for a Persian five).
            const char16_t c = mirrored.empty() ? t[runStart] : mirrored.front().second;
            const UnicodeLetterEntry* e = QVDlistChr.find(c);
            out[pos] = (e && e->length == 1) ? e->chars[0] : c;
        } else {
            std::copy_n(t.begin() + static_cast<ptrdiff_t>(runStart), runLength,
                        out.begin() + static_cast<ptrdiff_t>(pos));
            for (const auto& [at, ch] : mirrored) out[pos + (at - runStart)] = ch;
        }
        mirrored.clear();
        runLength = 0;
    };

    int prevType = (style & 1) ? 3 : 0;  // nearest earlier character that is not transparent
    const int endType = (style & 2) ? 3 : 0;
    size_t nextPos = 0;
    int nextTypeFound = endType;
    floatScanEnd_ = 0;
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = t[i];
        bool ltr;
        if (general) {
            ltr = QVDisEnglish(c, t, i, true);
        } else {
            const int8_t m = helperObject[c];
            ltr = m >= 0 ? m == 1 : directionOf(c, true);
            if (!notSure.has(c)) lastLtr = ltr;
        }
        if (ltr) {
            if (runLength == 0) runStart = i;
            if (c == u'(' || c == u')') {
                if (!general) lastRtlStatus = lastLtr;
                auto side = [&](size_t j) {  // 0 neutral, 1 left to right, 2 right to left
                    if (j >= n || t[j] == u' ') return 0;
                    return QVDisEnglish(t[j]) ? 1 : 2;
                };
                if (side(i - 1) != 1 && side(i + 1) != 1) mirrored.emplace_back(i, c == u'(' ? u')' : u'(');
                if (!general) lastLtr = lastRtlStatus;
            }
            ++runLength;
            const int type = typeOf(c);
            if (type != 4) prevType = type;
            continue;
        }
        flushRun();
        // A character outside the basic plane moves as one unit, its two halves kept in order.
        if (isHigh(c) && i + 1 < n && isLow(t[i + 1])) {
            pos -= 2;
            out[pos] = c;
            out[pos + 1] = t[i + 1];
            ++i;
            prevType = 0;
            continue;
        }
        const int type = typeOf(c);
        // Nearest later character that is not transparent. A scan is reused while i stays
        // before the character it found, so a long run of marks costs one scan, not one each.
        if (nextPos <= i) {
            nextPos = i + 1;
            while (nextPos < n && typeOf(t[nextPos]) == 4) ++nextPos;
            nextTypeFound = nextPos < n ? typeOf(t[nextPos]) : endType;
        }
        const int nextType = nextTypeFound;
        const int form = ((nextType & 1) && (type & 2) ? 2 : 0) + ((type & 1) && (prevType & 2) ? 1 : 0);
        if (type != 4) prevType = type;
        if (c == halfSpace1 || c == halfSpace2) continue;  // separates the joining, shows nothing
        char16_t glyph = c;
        if (const UnicodeLetterEntry* e = QVDlistChr.find(c)) {
            static constexpr uint8_t kPosition[4] = {0, 2, 6, 4};
            glyph = e->chars[std::min<size_t>(kPosition[form], e->length - 1u)];
        }
        out[--pos] = glyph;
    }
    flushRun();
    if (!general) lastRtlStatus = lastLtr;

    // Move the visual string to the front, fusing lam-alef pairs on the way.
    out.resize(UnicodeLaCorrector::laCorrectionInto(out.data() + pos, n - pos, out.data()));
    if (convertToArabicNumber) out = NumberChange(out);
    return out;
}

String Unicode::farsiCorrection(StringView text) {
    String out(text);
    size_t w = 0;
    const size_t n = out.size();
    for (size_t r = 0; r < n; ++r) {
        const char16_t c = out[r];
        if (c == u'\u0627' && r + 1 < n && out[r + 1] == u'\u0653') {
            out[w++] = u'\u0622';
            ++r;
        } else {
            out[w++] = c == u'\u06CC' ? u'\u064A' : c;
        }
    }
    out.resize(w);
    return out;
}

String Unicode::NumberChange(StringView text) {
    String out(text);
    for (char16_t& c : out)
        if (c >= u'0' && c <= u'9') c = static_cast<char16_t>(0x06F0 + (c - u'0'));
    return out;
}

String Unicode::numCorrection(StringView text) {
    String out(text);
    for (char16_t& c : out) {
        if (c >= 0x06F0 && c <= 0x06F9) {
            c = static_cast<char16_t>(u'0' + (c - 0x06F0));
        } else if (c >= 0x0660 && c <= 0x0669) {
            c = static_cast<char16_t>(u'0' + (c - 0x0660));
        }
    }
    return out;
}

String Unicode::entersCorrection(StringView text) {
    // CR becomes LF; then each pair of line feeds, taken from the left, becomes one.
    String out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i] == u'\r' ? u'\n' : text[i];
        out.push_back(c);
        if (c == u'\n' && i + 1 < text.size() && (text[i + 1] == u'\n' || text[i + 1] == u'\r')) ++i;
    }
    return out;
}

String Unicode::revertConvert(StringView text) const {
    std::vector<String> lines = platform::split(text, u"\r");
    std::reverse(lines.begin(), lines.end());
    const String joined = platform::join(lines, u"\r");
    String out;
    out.reserve(joined.size());
    for (size_t i = joined.size(); i-- > 0;) {
        const char16_t c = joined[i];
        if (c < 0x96) {
            out.push_back(c);
            continue;
        }
        auto it = std::lower_bound(revertMap_.begin(), revertMap_.end(), std::make_pair(c, char16_t(0)));
        out.push_back(it != revertMap_.end() && it->first == c ? it->second : c);
    }
    return out;
}

std::vector<int32_t> Unicode::getChars(StringView text, char16_t c) {
    std::vector<int32_t> found;
    for (size_t i = 1; i < text.size() && found.size() < 101; ++i)
        if (text[i] == c) found.push_back(static_cast<int32_t>(i));
    return found;
}

// ---------------------------------------------------------------- HTML

namespace {

inline char16_t lowerAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

bool matchesAt(StringView text, size_t i, StringView pattern, bool anyCase) {
    if (i + pattern.size() > text.size()) return false;
    for (size_t k = 0; k < pattern.size(); ++k) {
        const char16_t a = text[i + k], b = pattern[k];
        if (anyCase ? lowerAscii(a) != lowerAscii(b) : a != b) return false;
    }
    return true;
}

String replaceText(StringView text, StringView pattern, StringView with, bool anyCase) {
    String out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (matchesAt(text, i, pattern, anyCase)) {
            out.append(with);
            i += pattern.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

enum class TagKind { Opening, Closing, Both };

// Replaces every tag whose name begins with `name` (any case), attributes and all, up to
// the next ">".
String replaceTags(StringView text, StringView name, TagKind kind, StringView with) {
    String out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == u'<') {
            size_t j = i + 1;
            bool ok = true;
            if (j < text.size() && text[j] == u'/') {
                ok = kind != TagKind::Opening;
                ++j;
            } else {
                ok = kind != TagKind::Closing;
            }
            if (ok && matchesAt(text, j, name, true)) {
                const size_t gt = text.find(u'>', j + name.size());
                if (gt == StringView::npos) break;  // no tag can close after this point
                out.append(with);
                i = gt + 1;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    if (i < text.size()) out.append(text.substr(i));
    return out;
}

String hexLower(uint32_t v) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    String s;
    do {
        s.insert(s.begin(), kDigits[v & 15]);
        v >>= 4;
    } while (v);
    return s;
}

const char16_t* attributeName(bool color, bool size, bool align, bool leading) {
    if (color) return u"COLOR";
    if (size) return u"SIZE";
    if (align) return u"ALIGN";
    if (leading) return u"LEADING";
    return nullptr;
}

// Start of the value of `name="` in markup, or npos; the name must not end a longer name.
size_t findAttribute(StringView markup, StringView name, size_t from) {
    String pattern(name);
    pattern += u"=\"";
    for (size_t at = markup.find(pattern, from); at != StringView::npos; at = markup.find(pattern, at + 1)) {
        const char16_t before = at == 0 ? u' ' : markup[at - 1];
        const bool letter = (before >= u'A' && before <= u'Z') || (before >= u'a' && before <= u'z');
        if (!letter) return at + pattern.size();
    }
    return StringView::npos;
}

}  // namespace

String Unicode::htmlCorrect(StringView html, int32_t linkColor, bool replacePwithEnter, double fontSizeIs) {
    const double s = fontSizeIs;
    String colorOpen, colorClose;
    if (linkColor != -1) {
        colorOpen = u"<FONT COLOR=\"#" + hexLower(static_cast<uint32_t>(linkColor)) + u"\">";
        colorClose = u"</FONT>";
    }
    auto sizeTag = [](double v) { return u"<FONT SIZE=\"" + platform::number::toString(v) + u"\">"; };

    String t = replaceTags(html, u"div", TagKind::Both, u"");
    t = replaceTags(t, u"br", TagKind::Both, u"\n");
    t = replaceText(t, u"<a", colorOpen + u"<A", false);
    t = replaceTags(t, u"a", TagKind::Closing, u"</A>" + colorClose);
    if (replacePwithEnter) {
        t = replaceTags(t, u"p", TagKind::Closing, u"\n");
    } else {
        t = replaceTags(t, u"p", TagKind::Both, u"");
    }
    t = replaceText(t, u"<strong>", sizeTag(s + 5), true);
    t = replaceText(t, u"</strong>", u"</FONT>", true);
    t = replaceText(t, u"<span style=\"color:#", u"<FONT COLOR=\"#", true);
    t = replaceText(t, u";\">", u"\">", false);
    t = replaceText(t, u"</span>", u"</FONT>", true);
    const std::pair<const char16_t*, double> sizes[] = {
        {u"xx-small", std::max(1.0, s - 10)},
        {u"x-small", std::max(1.0, s - 5)},
        {u"small", std::max(1.0, s - 2)},
        {u"large", s + 2},
        {u"x-large", s + 5},
        {u"xx-large", s + 10},
    };
    for (const auto& [name, v] : sizes)
        t = replaceText(t, u"<span style=\"font-size:" + String(name) + u"\">", sizeTag(v), true);
    t = replaceTags(t, u"span", TagKind::Opening, u"<FONT>");
    return t;
}

String Unicode::HTMLUnicode(StringView text) {
    const String t = htmlCorrect(text);
    std::vector<String> pieces;
    std::vector<String> open;
    size_t last = 0;
    for (size_t lt = t.find(u'<'); lt != String::npos; lt = t.find(u'<', last)) {
        const size_t gt = t.find(u'>', lt);
        if (gt == String::npos) break;
        const StringView tag = StringView(t).substr(lt, gt + 1 - lt);
        pieces.push_back(toUnicode(StringView(t).substr(last, lt - last)));
        last = gt + 1;
        if (!platform::startsWith(tag, u"</")) {
            open.emplace_back(tag);
            continue;
        }
        if (open.empty()) return t;  // a closing tag with nothing open: leave the text as it is
        String inner;
        while (pieces.size() > open.size()) {
            inner += pieces.back();
            pieces.pop_back();
        }
        String element = std::move(open.back());
        open.pop_back();
        element += inner;
        element += tag;
        element += pieces.back();
        pieces.back() = std::move(element);
    }
    pieces.push_back(toUnicode(StringView(t).substr(last)));
    String out;
    for (size_t i = pieces.size(); i-- > 0;) out += pieces[i];
    return out;
}

String Unicode::getPorp(StringView markup, bool color, bool size, bool align, bool leading) {
    const char16_t* name = attributeName(color, size, align, leading);
    if (!name) return String();
    const String upper = platform::toUpper(markup);
    const size_t start = findAttribute(upper, name, 0);
    if (start == StringView::npos) return String();
    const size_t end = upper.find(u'"', start);
    return upper.substr(start, end == String::npos ? String::npos : end - start);
}

String Unicode::setPorp(StringView markup, StringView value, bool color, bool size, bool align,
                        bool leading) {
    const char16_t* name = attributeName(color, size, align, leading);
    String out(markup);
    if (!name) return out;
    for (size_t start = findAttribute(out, name, 0); start != String::npos;
         start = findAttribute(out, name, start)) {
        const size_t end = out.find(u'"', start);
        if (end == String::npos) break;
        out.replace(start, end - start, value);
        start += value.size() + 1;
    }
    return out;
}

String Unicode::TagName(StringView tag) {
    const size_t slash = tag.find(u"</");
    const size_t start = slash == StringView::npos ? 1 : slash + 2;
    if (start > tag.size()) return String();
    const StringView rest = tag.substr(start);
    size_t end = rest.find(u' ');
    if (end == StringView::npos) end = rest.find(u'>');
    return String(rest.substr(0, end));
}

void Unicode::justHTML(platform::TextField& field, StringView text, bool autoSize) {
    field.setText(u"s");
    (void)getPorp(field.htmlText(), false, false, true);
    if (autoSize) field.setAutoSize(platform::TextFieldAutoSize::Center);
    field.setHtmlText(text);
}

// ---------------------------------------------------------------- measured line breaking

using platform::TextRun;

int64_t Unicode::randGen(int64_t seed, int64_t length) {
    if (length <= 0) return 0;
    const double spread = static_cast<double>(length) * 0.9 * static_cast<double>(seed);
    return static_cast<int64_t>(std::floor(spread)) % length;
}

std::vector<TextRun> Unicode::insertSpaceInXML(const std::vector<TextRun>& chunk, int64_t count,
                                               const platform::TextFormat* blank, bool cutShort) {
    // A field thousands of blanks wide is no layout; keep the loop bounded all the same.
    count = std::clamp<int64_t>(count, 0, 100000);
    size_t blanks = 0;
    for (const TextRun& r : chunk)
        blanks += static_cast<size_t>(std::count(r.text.begin(), r.text.end(), u' '));
    // P words share P - 1 gaps; gap j follows word j, so the last word never grows.
    std::vector<int64_t> extra(blanks, 0);
    if (blanks > 0)
        for (int64_t k = 0; k < count; ++k)
            ++extra[static_cast<size_t>(randGen(k, static_cast<int64_t>(blanks)))];
    std::vector<TextRun> out;
    size_t gap = 0;
    for (const TextRun& r : chunk) {
        // Each character of the run, and whether it is an added blank.
        std::vector<std::pair<char16_t, bool>> chars;
        chars.reserve(r.text.size());
        for (char16_t c : r.text) {
            if (c == u' ') chars.insert(chars.end(), static_cast<size_t>(extra[gap++]), {u' ', true});
            chars.emplace_back(c, false);
        }
        if (cutShort && !chars.empty() && chars[0].first != u' ') {
            // The run's leading word and the blank after it give way to "...": in visual
            // order that is the line's logically last word.
            auto b =
                std::find_if(chars.begin(), chars.end(), [](const auto& ch) { return ch.first == u' '; });
            if (b != chars.end()) {
                chars.erase(chars.begin(), b + 1);
                chars.insert(chars.begin(), 3, {u'.', false});
            }
        }
        // Added blanks keep the run's look but take the measured blank's font and size, so a
        // line of bigger type does not grow past the width they were counted for.
        platform::TextFormat added = r.format;
        if (blank) {
            added.font = blank->font;
            added.size = blank->size;
            added.bold = blank->bold;
            added.italic = blank->italic;
        }
        const bool sameLook = added == r.format;
        for (size_t i = 0; i < chars.size();) {
            const bool isAdded = chars[i].second && !sameLook;
            size_t j = i;
            String t;
            while (j < chars.size() && (chars[j].second && !sameLook) == isAdded)
                t.push_back(chars[j++].first);
            out.push_back({std::move(t), isAdded ? added : r.format});
            i = j;
        }
    }
    return out;
}

bool Unicode::fastUnicodeOnLines(platform::TextField& field, StringView text, bool) {
    return HTMLfastUnicodeOnLines(field, text, false);
}

bool Unicode::HTMLfastUnicodeOnLines(platform::TextField& field, StringView text, bool justify,
                                     uint32_t maxLines) {
    const std::vector<String> paragraphs = platform::split(entersCorrection(text), u"\n");
    const bool wrapped = field.wordWrap();
    // A field that sizes itself would shrink to the probe blank: it keeps its box meanwhile.
    const platform::TextFieldAutoSize sizing = field.autoSize();
    field.setAutoSize(platform::TextFieldAutoSize::None);
    field.setWordWrap(false);
    field.setText(u" ");
    const std::optional<platform::Rect> blank = field.getCharBoundaries(0);
    if (!blank) {
        platform::trace(u"!!!!!!!!!!!!!!!!!!!!!!!!!!!Font is not embeded on : [object TextField " +
                        field.name() + u"]");
        // Unmeasured text is better wrapped by the field than left on one line per paragraph.
        field.setWordWrap(wrapped);
        field.setText(text);
        field.setAutoSize(sizing);
        return false;
    }
    const double blankWidth = blank->width;
    const platform::TextFormat blankFormat = field.getTextFormat(0, 1);
    // Glyph rectangles are in the field's own units, so its box is the width to fill.
    const double available = field.boxWidth() - 4;
    const uint32_t size = platform::number::toUint32(field.defaultTextFormat().size.value_or(12));

    std::vector<String> shaped;
    shaped.reserve(paragraphs.size());
    for (const String& p : paragraphs) shaped.push_back(HTMLUnicode(p));

    std::vector<std::vector<TextRun>> lines;
    bool full = false;  // the line limit is reached: nothing more is added
    for (const String& paragraph : shaped) {
        if (full) break;
        field.setHtmlText(com::dravixapp::StringFunctions::makeHTMLWithSize(paragraph, size));
        const String& plain = field.text();
        const int n = field.length();
        if (n == 0) {
            if (lines.size() < maxLines) lines.emplace_back();
            continue;
        }
        // The current line is [.., lineEnd); its right edge is set by its first measured glyph.
        int lineEnd = n;
        double right = 0;
        bool hasRight = false;
        int blankAt = -1;
        double blankLeft = 0;
        int skipped = 0;        // characters of this line passed over unmeasured after a cut
        bool measured = false;  // a glyph of this line has been measured
        // Whether the characters after position k up to the line's end fit: the skipped ones
        // were never measured.
        auto fitsAfter = [&](int k) {
            for (int j = k + 1; j < lineEnd; ++j)
                if (const std::optional<platform::Rect> g = field.getCharBoundaries(j))
                    return right - g->x <= available;
            return true;
        };
        int i = n - 1;
        while (i >= 0) {
            const std::optional<platform::Rect> r = field.getCharBoundaries(i);
            if (!r) {
                --i;
                continue;
            }
            if (!hasRight) {
                right = r->x + r->width + 1;
                hasRight = true;
            }
            if (right - r->x <= available) {
                if (plain[static_cast<size_t>(i)] == u' ') {
                    blankAt = i;
                    blankLeft = r->x;
                }
                measured = true;
                --i;
                continue;
            }
            if (!measured && skipped > 0 && !fitsAfter(i)) {
                // The skip overshot by more than this glyph (a denser line than the last): a cut
                // here would leave a line wider than the field, so the line is measured in full.
                i = lineEnd - 1;
                skipped = 0;
                continue;
            }
            // The new line is [begin, lineEnd); the next one ends at nextEnd.
            int begin, nextEnd;
            double lineWidth, nextRight;
            if (blankAt >= 0) {
                // The blank belongs to neither line.
                begin = blankAt + 1;
                nextEnd = blankAt;
                nextRight = blankLeft;
            } else if (i + 1 < lineEnd) {
                // Inside a word: the glyph that does not fit opens the next line.
                begin = i + 1;
                nextEnd = begin;
                nextRight = r->x + r->width;
            } else {
                // A glyph wider than the field still takes a line of its own.
                begin = i;
                nextEnd = i;
                nextRight = r->x;
            }
            lineWidth = right - nextRight;
            const int cutPoint = blankAt >= 0 ? blankAt : i;
            // The line that reaches the limit is marked cut short.
            const bool last = lines.size() + 1 == maxLines;
            const int64_t added = justify && blankWidth > 0
                                      ? static_cast<int64_t>(std::floor((available - lineWidth) / blankWidth))
                                      : 0;
            std::vector<TextRun> chunk = field.getTextRuns(begin, lineEnd);
            if (added > 0 || last) chunk = insertSpaceInXML(chunk, added, &blankFormat, last);
            if (last) {
                lines.push_back(std::move(chunk));
                full = true;
                break;
            }
            if (lines.size() >= maxLines) {
                full = true;
                break;
            }
            lines.push_back(std::move(chunk));
            // The next line is about as long as this one: skip all but its last 15 characters.
            const int length = lineEnd - cutPoint;
            lineEnd = nextEnd;
            right = nextRight;
            blankAt = -1;
            measured = false;
            skipped = std::max(0, length - 16);
            i = lineEnd - 1 - skipped;
        }
        if (full) break;
        if (lines.size() < maxLines) lines.push_back(field.getTextRuns(0, lineEnd));
    }

    std::vector<TextRun> all;
    const TextRun lineFeed{u"\n", field.defaultTextFormat()};
    for (size_t k = 0; k < lines.size(); ++k) {
        if (k) all.push_back(lineFeed);
        all.insert(all.end(), lines[k].begin(), lines[k].end());
    }
    field.setText(u"");
    field.insertTextRuns(0, all);
    field.setAutoSize(sizing);
    return true;
}

// ---------------------------------------------------------------- layout by text height

namespace {

// [start, end] of the tag that holds position `at` (between characters at - 1 and at), or
// nullopt when the cut falls outside every tag.
std::optional<std::pair<size_t, size_t>> tagAround(StringView markup, size_t at) {
    if (at == 0 || at > markup.size()) return std::nullopt;
    const size_t lt = markup.rfind(u'<', at - 1);
    if (lt == StringView::npos) return std::nullopt;
    const size_t gt = markup.find(u'>', lt);
    if (gt == StringView::npos || gt < at) return std::nullopt;
    return std::make_pair(lt, gt);
}

// Per character: inside a tag ("<" to ">", both included).
std::vector<bool> tagMask(StringView markup) {
    std::vector<bool> in(markup.size(), false);
    size_t i = 0;
    while (i < markup.size()) {
        if (markup[i] != u'<') {
            ++i;
            continue;
        }
        const size_t gt = markup.find(u'>', i);
        if (gt == StringView::npos) break;
        std::fill(in.begin() + static_cast<ptrdiff_t>(i), in.begin() + static_cast<ptrdiff_t>(gt) + 1, true);
        i = gt + 1;
    }
    return in;
}

}  // namespace

std::pair<String, String> Unicode::htmlSplit(StringView markup, int32_t position) {
    const size_t at =
        static_cast<size_t>(std::clamp<int64_t>(position, 0, static_cast<int64_t>(markup.size())));
    if (const auto tag = tagAround(markup, at)) {
        const auto [lt, gt] = *tag;
        const StringView t = markup.substr(lt, gt + 1 - lt);
        if (platform::startsWith(t, u"</") || platform::endsWith(t, u"T>")) {
            // A closing tag cut in two: the first part closes its font, the tag goes.
            return {String(markup.substr(0, lt)) + u"</FONT>", String(markup.substr(gt + 1))};
        }
        return {String(markup.substr(0, lt)), String(markup.substr(lt))};
    }
    const StringView first = markup.substr(0, at), second = markup.substr(at);
    const size_t next = second.find(u'<');
    if (next != StringView::npos && matchesAt(second, next, u"</FONT>", true)) {
        // Inside a font element: close it here and open it again in the second part.
        String reopen;
        if (const size_t lt = first.rfind(u'<'); lt != StringView::npos) {
            const size_t gt = first.find(u'>', lt);
            if (gt != StringView::npos) reopen = String(first.substr(lt, gt + 1 - lt));
        }
        return {String(first) + u"</FONT>", reopen + String(second)};
    }
    return {String(first), String(second)};
}

int32_t Unicode::getLastSplit(StringView markup) {
    const std::vector<bool> inTag = tagMask(markup);
    for (size_t i = markup.size() < 3 ? 0 : markup.size() - 2; i-- > 0;)
        if (!inTag[i] && splitters.find(markup[i]) != String::npos) return static_cast<int32_t>(i);
    return 0;
}

std::optional<std::pair<String, int32_t>> Unicode::putJUnicode(StringView text, int32_t start) {
    const std::vector<bool> inTag = tagMask(text);
    std::vector<size_t> joints;
    const size_t n = text.size();
    const size_t from =
        n ? static_cast<size_t>(std::clamp<int64_t>(start, 0, static_cast<int64_t>(n) - 1)) : 0;
    for (size_t k = 0; k < n; ++k) {
        const size_t p = (from + k) % n;  // cyclic scan from the start position
        if (p == 0 || inTag[p] || inTag[p - 1] || text[p] == u'\u0640') continue;
        if ((QVDfindeType(text[p - 1]) & 2) && (QVDfindeType(text[p]) & 1)) joints.push_back(p);
    }
    if (joints.empty()) return std::nullopt;
    const size_t at = joints[std::uniform_int_distribution<size_t>(0, joints.size() - 1)(random_)];
    String out(text);
    out.insert(out.begin() + static_cast<ptrdiff_t>(at), u'\u0640');
    return std::make_pair(std::move(out), 0);
}

String Unicode::justifyUnicode(platform::TextField& field, StringView text) {
    field.setText(u".");
    const double lineHeight = field.textHeight();
    std::vector<String> steps{String(text)};
    for (int insertions = 0; insertions < 40; ++insertions) {
        auto next = putJUnicode(steps.back(), 0);
        if (!next) break;
        steps.push_back(std::move(next->first));
        field.setHtmlText(HTMLUnicode(steps.back()));
        if (field.textHeight() > lineHeight) break;
    }
    // The text as it stood two insertions before the stop.
    return steps[steps.size() > 2 ? steps.size() - 3 : 0];
}

void Unicode::UnicodeSet(platform::TextField& field, StringView text, bool justifyFlag, bool autoSize_F) {
    if (text.empty()) {
        field.setText(u"");
        return;
    }
    field.setText(u"s");
    const String align = getPorp(field.htmlText(), false, false, true);
    if (autoSize_F) field.setAutoSize(platform::TextFieldAutoSize::Center);
    field.setMultiline(true);
    auto heightOf = [&](StringView part) {
        field.setHtmlText(HTMLUnicode(part));
        return field.textHeight();
    };
    auto paragraph = [&](StringView part) { return u"<P ALIGN=\"CENTER\">" + HTMLUnicode(part) + u"</P>"; };
    String result;
    String rest(text);
    while (!rest.empty()) {
        const double oneChar = heightOf(htmlSplit(rest, 1).first);
        int32_t overflow = -1;
        for (int32_t p = 2; p <= static_cast<int32_t>(rest.size()); ++p) {
            if (heightOf(htmlSplit(rest, p).first) > oneChar) {
                overflow = p;
                break;
            }
        }
        if (overflow < 0) break;
        const int32_t splitter = getLastSplit(htmlSplit(rest, overflow).first);
        auto [line, remaining] = htmlSplit(rest, splitter > 0 ? splitter + 1 : overflow - 1);
        if (remaining.size() >= rest.size()) break;  // no cut that makes progress
        if (justifyFlag) line = justifyUnicode(field, line);
        result += paragraph(line);
        rest = std::move(remaining);
    }
    if (!rest.empty()) result += paragraph(rest);
    field.setHtmlText(setPorp(result, align, false, false, true));
}
