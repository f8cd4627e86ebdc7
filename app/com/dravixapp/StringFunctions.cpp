/*
 * Cleans, searches, compares, links and checks texts, many of them Persian or Arabic. Where a
 * function has both a pointer and a view form, the pointer form settles null and hands the rest to
 * the view form. Two paths are longer: search turns the word into slots and runs SlotMatcher over
 * the text, and generateLinks splits the text into pieces and sends them through three finders in
 * turn. Apart from the random generator and constant tables, nothing is kept between calls.
 */
#include "app/com/dravixapp/StringFunctions.h"

#include <algorithm>
#include <random>
#include <unordered_map>

#include "app/TimeToString.h"
#include "app/Unicode.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"

using platform::String;
using platform::StringView;

namespace com::dravixapp {

namespace {

// This quotation mark appears in English text but its code, 8217, lies above the limit in
// isPersian, so it has to be excluded there by name.
constexpr char16_t kEnglishEstesna = u'\u2019';

// The characters a tolerant search may skip between two letters; isArabic counts the same set.
// Besides vowel marks it holds the zero-width non-joiner, the stretching line U+0640 and the
// question mark.
bool isArabicMark(char16_t c) {
    return (c >= 0x064B && c <= 0x065E) || (c >= 0x0610 && c <= 0x0615) || c == 0x0670 ||
           (c >= 0x06D6 && c <= 0x06DC) || c == 0x06E2 || c == 0x06E3 || c == 0x200C || c == 0x0640 ||
           c == u'?';
}

// Waw, alef, lam and yeh: letters that a search with arabic2 may also skip between two letters of
// the word.
bool isArabicWordLetter(char16_t c) {
    return c == u'\u0648' || c == u'\u0627' || c == u'\u0644' || c == u'\u064A';
}

// Groups of characters that a tolerant search treats as one, in lookup order.
const std::vector<String>& arabicSames() {
    // The first group holding a character wins, so order matters. An ASCII "1" in the word meets
    // its single-character group and matches just "1", while U+0661 falls through to the later
    // group and matches all three forms of the digit. The list is static because search slots keep
    // pointers to its groups.
    static const std::vector<String> groups = {
        u"\u0624\u0648",
        u"1",
        u"2",
        u"3",
        u"4",
        u"5",
        u"6",
        u"7",
        u"8",
        u"9",
        u"0",
        u"0\u0660\u06F0",
        u"1\u0661\u06F1",
        u"9\u0669\u06F9",
        u"8\u0668\u06F8",
        u"7\u0667\u06F7",
        u"6\u0666\u06F6",
        u"5\u0665\u06F5",
        u"4\u0664\u06F4",
        u"3\u0663\u06F3",
        u"2\u0662\u06F2",
        u"\u064A\u06CC\u0649\u0626",
        u"\u0627\u0625\u0623\u0622?",
        u"\u06A9\u0643",
    };
    return groups;
}

// Persian yeh and kaf (and alef maksura) to their Arabic forms.
String kaafYe(StringView text) {
    String out(text);
    for (char16_t& c : out) {
        if (c == u'\u06CC' || c == u'\u0649') {
            c = u'\u064A';
        } else if (c == u'\u06A9') {
            c = u'\u0643';
        }
    }
    return out;
}

// Drops these four characters wherever they stand, also between words. Other white space, such as
// a no-break space, stays.
String removeBlanks(StringView text, bool arrows) {
    String out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == u' ') continue;
        if (arrows && (c == u'<' || c == u'>')) continue;
        out.push_back(c);
    }
    return out;
}

// One pattern position of the tolerant search: the characters it accepts.
struct SearchSlot {
    char16_t literal = 0;
    const String* group = nullptr;
    // A group includes the literal it was found by, so testing the group alone is enough.
    bool accepts(char16_t c) const { return group ? group->find(c) != String::npos : c == literal; }
};

// Backtracking match of the slots from `at`, with runs of marks allowed between slots
// (longest run tried first, as a greedy pattern would). Returns the end or npos. The answer
// for (at, k) never changes within one search, so it is memoised: a word of repeated gap
// letters cannot make the backtracking exponential.
struct SlotMatcher {
    StringView text;
    const std::vector<SearchSlot>& slots;
    bool arabic2;
    std::unordered_map<uint64_t, size_t> memo;

    // Tries to place slot k at or after `at` and returns the position after the last slot. Marks
    // are skipped only when k is above 0, so a match never begins with skipped marks.
    size_t match(size_t at, size_t k) {
        if (k == slots.size()) return at;
        // k is at most slots.size(), so multiplying by one more keeps the keys distinct: with 3
        // slots, at 5 and k 2 give 5 * 4 + 2 = 22.
        const uint64_t key = static_cast<uint64_t>(at) * (slots.size() + 1) + k;
        if (k > 0) {
            if (auto it = memo.find(key); it != memo.end()) return it->second;
        }
        size_t gapEnd = at;
        if (k > 0) {
            while (gapEnd < text.size() &&
                   (isArabicMark(text[gapEnd]) || (arabic2 && isArabicWordLetter(text[gapEnd]))))
                ++gapEnd;
        }
        size_t result = StringView::npos;
        // The body sees j from gapEnd down to `at`; comparing before the decrement keeps the
        // unsigned counter from passing below zero. Shorter gaps must be tried because a skippable
        // character can itself be the one the next slot wants.
        for (size_t j = gapEnd + 1; j-- > at && result == StringView::npos;) {
            // Each call moves on by one slot, so the recursion is never deeper than the length of
            // the word.
            if (j < text.size() && slots[k].accepts(text[j])) result = match(j + 1, k + 1);
        }
        if (k > 0) memo.emplace(key, result);  // a start is asked only once
        return result;
    }
};

// Halves go towards positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
double roundHalfUp(double v) {
    return std::floor(v + 0.5);
}

}  // namespace

bool StringFunctions::isWhiteSpace(char16_t c) {
    // The range from tab to carriage return takes in line feed, vertical tab and form feed. This
    // set is wider than the one removeBlanks uses.
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x00A0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000 || c == 0xFEFF;
}

bool StringFunctions::isPersian(StringView text, double stringLength) {
    size_t n = text.size();
    // NaN stands for a limit that was not given, and then the first 200 units are looked at.
    if (platform::number::isNaN(stringLength)) {
        n = std::min<size_t>(n, 200);
    } else if (stringLength < static_cast<double>(n)) {
        // A fractional limit rounds up, so 2.5 looks at 3 units; zero or less looks at none and
        // the answer is false.
        n = stringLength <= 0 ? 0 : static_cast<size_t>(std::ceil(stringLength));
    }
    for (size_t i = 0; i < n; ++i)
        if (text[i] > 1000 && text[i] != kEnglishEstesna) return true;
    return false;
}

bool StringFunctions::isPersian(const String* text, double stringLength) {
    return text && isPersian(StringView(*text), stringLength);
}

String StringFunctions::clearSpacesAndTabs(StringView text) {
    return removeBlanks(text, false);
}
String StringFunctions::clearSpacesAndTabs(const String* text) {
    return text ? clearSpacesAndTabs(*text) : String();
}
String StringFunctions::clearSpacesAndTabsAndArrows(StringView text) {
    return removeBlanks(text, true);
}

String StringFunctions::short_(StringView text, int32_t len, StringView removeEntersWith) {
    String t(text);
    if (!removeEntersWith.empty()) {
        // Turning carriage returns into line feeds first lets the loop below see "\r\n" as two
        // equal characters.
        for (char16_t& c : t)
            if (c == u'\r') c = u'\n';
        String joined;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] == u'\n') {
                joined.append(removeEntersWith);
                // Two line feeds in a row count as one break, so "a\r\nb" joined with a blank
                // gives "a b". Three in a row give two replacements.
                if (i + 1 < t.size() && t[i + 1] == u'\n') ++i;
            } else {
                joined.push_back(t[i]);
            }
        }
        t = std::move(joined);
    }
    // Compared as signed 64-bit numbers, so a negative len counts as smaller than any size instead
    // of turning into a huge one.
    if (static_cast<int64_t>(t.size()) <= len) return t;
    const size_t k = static_cast<size_t>(std::max<int32_t>(0, len - 3));
    // The cut waits for the next blank to keep the word whole, so the result can be longer than
    // len. "hello brave world" with 10 gives k = 7, the blank at 11 and "hello brave...", 14
    // characters. With no blank ahead the text is cut at k.
    const size_t blank = t.find(u' ', k);
    if (blank == String::npos) return t.substr(0, k) + u"...";
    return t.substr(0, blank) + u"...";
}

String StringFunctions::short_(const String* text, int32_t len, StringView removeEntersWith) {
    return text ? short_(StringView(*text), len, removeEntersWith) : String();
}

String StringFunctions::makeHTMLWithSize(StringView html, uint32_t size) {
    return u"<FONT SIZE=\"" + platform::number::toString(size) + u"\">" + String(html) + u"</FONT>";
}

String StringFunctions::htmlCorrect(StringView html, int32_t linkColor, bool replacePwithEnter,
                                    double fontSizeIs) {
    return Unicode::htmlCorrect(html, linkColor, replacePwithEnter, fontSizeIs);
}

void StringFunctions::justHTML(platform::TextField& field, StringView text, bool autoSize) {
    Unicode::justHTML(field, text, autoSize);
}

bool StringFunctions::isArabic(StringView text) {
    const size_t l = std::min<size_t>(50, text.size());
    size_t marks = 0;
    // The last unit of the sample is not counted, though it is part of l. With 40 units more than
    // 10 marks are needed, so 11 is the least; an empty text gives false.
    for (size_t i = 0; i + 1 < l; ++i)
        if (isArabicMark(text[i])) ++marks;
    return static_cast<double>(marks) > static_cast<double>(l) / 4.0;
}

// Each result is a half-open range in the original text. In the tolerant mode it includes the
// skipped marks, so it can be longer than the word.
std::vector<StringFunctions::SearchPoint> StringFunctions::search(StringView text, StringView word,
                                                                  bool fineAll, bool arabic, bool arabic2) {
    std::vector<SearchPoint> found;
    if (text.empty() || text == u" " || word.empty()) return found;
    if (!arabic) {
        // The next search starts one unit further, so exact matches may overlap: "aa" in "aaa" is
        // found at 0 and at 1.
        for (size_t p = text.find(word); p != StringView::npos; p = text.find(word, p + 1)) {
            found.push_back({static_cast<int32_t>(p), static_cast<int32_t>(p + word.size())});
            if (!fineAll) break;
        }
        return found;
    }
    std::vector<SearchSlot> slots;
    slots.reserve(word.size());
    for (char16_t c : word) {
        SearchSlot slot;
        slot.literal = c;
        for (const String& g : arabicSames()) {
            if (g.find(c) != String::npos) {
                slot.group = &g;
                break;
            }
        }
        slots.push_back(slot);
    }
    // One matcher serves all starting points, which lets later starts reuse the answers remembered
    // by earlier ones.
    SlotMatcher matcher{text, slots, arabic2, {}};
    size_t from = 0;
    while (from < text.size()) {
        size_t start = from, end = StringView::npos;
        for (; start < text.size(); ++start) {
            end = matcher.match(start, 0);
            if (end != StringView::npos) break;
        }
        if (end == StringView::npos) break;
        found.push_back({static_cast<int32_t>(start), static_cast<int32_t>(end)});
        if (!fineAll) break;
        // Every slot takes one character, so end lies beyond start and the loop moves forward.
        // Tolerant matches therefore never overlap.
        from = end;
    }
    return found;
}

String StringFunctions::clearDoubleQuartmarksOnJSON(StringView json) {
    String t(json);
    // Each round escapes at most one quote in a value, the last one still bare, and the rounds go
    // on until none changes. For {"a":"x "y" z"} the first escapes the quote after y, the second
    // the one before it, and the third finds nothing.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t at = t.find(u"\":\""); at != String::npos; at = t.find(u"\":\"", at)) {
            const size_t start = at + 3;
            size_t end = start;
            while (end < t.size() && t[end] != u'\n' && t[end] != u'\r') {
                // A value is taken to end at a quote followed by a closing brace, at a quote,
                // comma and quote, or at a line end. The closing quote itself stays outside the
                // range.
                if (t[end] == u'"' && end + 1 < t.size() && t[end + 1] == u'}') break;
                if (t.compare(end, 3, u"\",\"") == 0) break;
                ++end;
            }
            size_t quote = String::npos;
            for (size_t i = start; i < end; ++i) {
                if (t[i] != u'"' || t[i - 1] == u'\\') continue;
                const bool beforeBrace = i + 1 < t.size() && t[i + 1] == u'}';
                const bool beforeComma = t.compare(i + 1, 2, u",\"") == 0;
                if (!beforeBrace && !beforeComma) quote = i;
            }
            if (quote != String::npos) {
                t.insert(quote, 1, u'\\');
                // The insertion pushed the closing quote one place along, so end follows it and
                // the next search starts at the right spot.
                ++end;
                changed = true;
            }
            at = end;
        }
    }
    return t;
}

String StringFunctions::jsonCorrector(StringView json) {
    String out;
    out.reserve(json.size());
    for (char16_t c : json) {
        // A raw line feed becomes three characters: a blank, a backslash and an n. A carriage
        // return likewise gets a blank in front, a tab does not.
        if (c == u'\n') {
            out += u" \\n";
        } else if (c == u'\r') {
            out += u" \\r";
        } else if (c == u'\t') {
            out += u"\\t";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

String StringFunctions::utfToUnicode(StringView text) {
    auto hex = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    };
    String out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The bound makes sure that four characters follow the letter. "u0041" becomes "A"; if one
        // of the four is no hex digit, the letter is copied like any other character.
        if ((text[i] == u'u' || text[i] == u'U') && i + 4 < text.size()) {
            int v = 0;
            bool ok = true;
            for (size_t k = 1; k <= 4 && ok; ++k) {
                const int d = hex(text[i + k]);
                ok = d >= 0;
                // A failed digit adds -1 here, which does no harm because v is used only when all
                // four were good.
                v = v * 16 + d;
            }
            if (ok) {
                out.push_back(static_cast<char16_t>(v));
                // Steps over the four digits; the loop's own increment steps over the letter.
                i += 4;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

String StringFunctions::removeHTML(StringView text) {
    String out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == u'<') {
            const size_t gt = text.find(u'>', i + 1);
            // An opening bracket that is never closed is no tag: "a<b>c<d" gives "ac<d", the tail
            // being copied after the loop.
            if (gt == StringView::npos) break;  // nothing closes after this point
            i = gt + 1;
            continue;
        }
        out.push_back(text[i++]);
    }
    if (i < text.size()) out.append(text.substr(i));
    return out;
}

String StringFunctions::removeHTML(const String* text) {
    return text ? removeHTML(StringView(*text)) : String();
}

String StringFunctions::htmlCharacterEncoder(StringView text) {
    // Turns entities into characters, one table row after another. &quot; gives a backslash and a
    // quote, and both &nbsp; and &zwnj; give an ordinary blank.
    static const std::pair<const char16_t*, const char16_t*> kEntities[] = {
        {u"&laquo;", u"\u00AB"}, {u"&raquo;", u"\u00BB"}, {u"&nbsp;", u" "},     {u"&lt;", u"<"},
        {u"&gt;", u">"},         {u"&amp;", u"&"},        {u"&quot;", u"\\\""},  {u"&apos;", u"'"},
        {u"&cent;", u"\u00A2"},  {u"&pound;", u"\u00A3"}, {u"&yen;", u"\u00A5"}, {u"&euro;", u"\u20AC"},
        {u"&copy;", u"\u00A9"},  {u"&reg;", u"\u00AE"},   {u"&zwnj;", u" "},
    };
    String t(text);
    // Row order shows in doubly encoded text: "&amp;lt;" ends as "&lt;" because that row has
    // already run, while names listed after &amp; are still decoded.
    for (const auto& [entity, with] : kEntities) t = platform::replaceAll(t, entity, with);
    return t;
}

// When both first letters are in the alphabet table they alone decide, so two words with the same
// first letter compare as equal whatever follows. An empty text sorts before any other.
int32_t StringFunctions::compairFarsiString(StringView a, StringView b) {
    static constexpr StringView kOrder =
        u"\u0627\u0628\u067E\u062A\u062B\u062C\u0686\u062D\u062E\u062F\u0630\u0631\u0632\u0698\u0633"
        u"\u0634\u0635\u0636\u0637\u0638\u0639\u063A\u0641\u0642\u0643\u06AF\u0644\u0645\u0646\u0648"
        u"\u0647\u06CC\u064A";
    const String la = platform::toLower(a), lb = platform::toLower(b);
    if (la.empty() && lb.empty()) return 0;
    if (la.empty()) return -1;
    if (lb.empty()) return 1;
    // The first letter is brought to its Arabic form before the lookup, so both ways of writing
    // kaf or yeh get the same rank.
    const size_t pa = kOrder.find(kaafYe(StringView(la).substr(0, 1))[0]);
    const size_t pb = kOrder.find(kaafYe(StringView(lb).substr(0, 1))[0]);
    // If either first letter is outside the table, the whole lower-case texts are compared by
    // character code instead.
    if (pa == StringView::npos || pb == StringView::npos) {
        const int c = la.compare(lb);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

int32_t StringFunctions::compairFarsiString(const String* a, const String* b) {
    // Null is treated as an empty text, so null and "" compare as equal.
    return compairFarsiString(a ? StringView(*a) : StringView(), b ? StringView(*b) : StringView());
}

String StringFunctions::removeNumberFromBegining(StringView text) {
    const size_t hyphen = text.find(u'-');
    if (hyphen == StringView::npos) return String(text);
    for (size_t i = 0; i < hyphen; ++i) {
        // Each character before the first hyphen is tested by itself, so "12-abc" gives "abc" but
        // a point or letter in front leaves the text whole. With the hyphen first there is nothing
        // to test and it is simply removed.
        if (platform::number::isNaN(platform::number::toNumber(text.substr(i, 1)))) {
            platform::trace(u"removeNumberFromBegining: no number before the hyphen in: " + String(text));
            return String(text);
        }
    }
    return String(text.substr(hyphen + 1));
}

String StringFunctions::currancyPrint(const platform::Value& value) {
    const String s = value.toString();
    const size_t dot = s.find(u'.');
    const String whole = s.substr(0, dot);
    String out;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A comma goes in wherever the characters left are a multiple of three. "1234567" has 6
        // left at index 1 and 3 left at index 4, giving "1,234,567"; the test on i keeps a comma
        // from leading.
        if (i > 0 && (whole.size() - i) % 3 == 0) out.push_back(u',');
        out.push_back(whole[i]);
    }
    if (dot != String::npos) {
        // The fraction ends at a second point, so "1.2.3" prints as "1.2".
        const size_t next = s.find(u'.', dot + 1);
        out += s.substr(dot, next == String::npos ? String::npos : next - dot);
    }
    return out;
}

uint32_t StringFunctions::returnLasNumberPartInInteger(StringView text) {
    // Walks back over the digits at the end: "a12b34" gives 34, and a text that ends in no digit
    // gives 0. A number beyond 32 bits wraps.
    size_t start = text.size();
    while (start > 0 && text[start - 1] >= u'0' && text[start - 1] <= u'9') --start;
    uint32_t v = 0;
    for (size_t i = start; i < text.size(); ++i) v = v * 10u + static_cast<uint32_t>(text[i] - u'0');
    return v;
}

uint32_t StringFunctions::stringToColor(StringView text) {
    uint32_t acc = 0;
    for (char16_t c : text) acc = platform::number::toUint32(std::trunc(acc + c * 17.7589894));
    // One decimal digit is all that remains of the text, so there are at most ten colours and
    // equal texts share one. The digit also picks the channel with the wide range: 0 to 3 red, 4
    // to 6 green, 7 to 9 blue.
    const uint32_t d = acc % 10;
    const double redLimit = d <= 3 ? 2752 : 10;
    const double greenLimit = (d >= 4 && d <= 6) ? 192 : 10;
    const double blueLimit = d >= 7 ? 192 : 10;
    // Adding 64 sets a lower bound for each channel. An empty text gives digit 0 and so 64 in all
    // three, a dark grey.
    const auto red = static_cast<uint32_t>(std::fmod(d * 87789.15484848, redLimit) + 64);
    const auto green = static_cast<uint32_t>(std::fmod(d * 55.15641498, greenLimit) + 64);
    const auto blue = static_cast<uint32_t>(std::fmod(d * 99.3894516, blueLimit) + 64);
    return red * 65536u + green * 256u + blue;
}

String StringFunctions::randomString(uint32_t length) {
    static constexpr StringView kChars = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
    // Seeded once, on the first call; later calls continue the same sequence.
    static std::mt19937 rng{std::random_device{}()};
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    String out;
    out.reserve(length);
    for (uint32_t i = 0; i < length; ++i)
        out.push_back(kChars[std::min<size_t>(61, static_cast<size_t>(fraction(rng) * 62))]);
    return out;
}

String StringFunctions::removeReservedChar(StringView text, StringView joinChar) {
    static constexpr StringView kReserved = u"?\"|:*<>/\\";
    String out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (kReserved.find(c) != StringView::npos) {
            // The replacement is written once per reserved character, so "a::b" with "_" gives
            // "a__b"; an empty joinChar just removes them.
            out.append(joinChar);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

String StringFunctions::removeSpacesFromTwoSides(StringView text) {
    // The end is trimmed first and then bounds the start, so a text of blanks alone gives an empty
    // result instead of a negative length.
    size_t end = text.size();
    while (end > 0 && isWhiteSpace(text[end - 1])) --end;
    size_t start = 0;
    while (start < end && isWhiteSpace(text[start])) ++start;
    return String(text.substr(start, end - start));
}

std::optional<String> StringFunctions::removeSpacesFromTwoSides(const String* text) {
    // Null stays distinct from a text that is empty after trimming.
    if (!text) return std::nullopt;
    return removeSpacesFromTwoSides(StringView(*text));
}

String StringFunctions::clearExtraSpaces(StringView text) {
    String out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // Runs of two or more become one blank, while a single tab or line end is kept as it is:
        // "a \t b\tc" gives "a b\tc".
        if (isWhiteSpace(text[i]) && i + 1 < text.size() && isWhiteSpace(text[i + 1])) {
            while (i < text.size() && isWhiteSpace(text[i])) ++i;
            out.push_back(u' ');
        } else {
            out.push_back(text[i++]);
        }
    }
    // After the loop no two white space characters stand together, so removing one at each end is
    // enough.
    if (!out.empty() && isWhiteSpace(out.back())) out.pop_back();
    if (!out.empty() && isWhiteSpace(out.front())) out.erase(0, 1);
    return out;
}

String StringFunctions::fileSizeInString(double bytes) {
    using platform::number::toString;
    if (platform::number::isNaN(bytes)) return String();
    // Units go up by 1000, not 1024, and the limit is tested before rounding: 1500 gives "2 K" and
    // 999.6 gives "1000 B".
    if (bytes < 1000) return toString(roundHalfUp(bytes)) + u" B";
    if (bytes < 1000.0 * 1000) return toString(roundHalfUp(bytes / 1000)) + u" K";
    if (bytes < 1000.0 * 1000 * 1000) return toString(roundHalfUp(bytes / 1000000)) + u" M";
    return toString(roundHalfUp(bytes / 1000000000)) + u" G";
}

String StringFunctions::timeInString(double seconds) {
    return TimeToString::timeInString(seconds);
}

String StringFunctions::numToString(const platform::Value& value, uint32_t length) {
    return TimeToString::numToString(value, length);
}

// ---- automatic links and format tests

namespace {

bool isAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isWordChar(char16_t c) {
    return isAsciiDigit(c) || isAsciiLetter(c) || c == u'_';
}
char16_t lowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Only the text is lowered, so the prefix must be given in lower case.
bool startsWithNoCase(StringView s, size_t at, StringView prefix) {
    if (s.size() < at + prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lowerAscii(s[at + i]) != prefix[i]) return false;
    return true;
}

// Characters that end an address run: blanks, quotes and angle brackets never reach an href.
bool endsAddress(char16_t c) {
    return StringFunctions::isWhiteSpace(c) || c == u'"' || c == u'\'' || c == u'<' || c == u'>';
}

// Ampersands pass through unchanged, so an entity already in the text is not encoded twice.
String escapeMarkup(StringView s) {
    String out;
    out.reserve(s.size());
    for (char16_t c : s) {
        if (c == u'"')
            out += u"&quot;";
        else if (c == u'<')
            out += u"&lt;";
        else if (c == u'>')
            out += u"&gt;";
        else
            out.push_back(c);
    }
    return out;
}

// A piece of the text: plain text the passes may link, or markup they leave alone (tags, the
// content of links, links made by an earlier pass).
struct Piece {
    String text;
    bool plain;
};

bool isTagStart(StringView s, size_t i) {
    // Without one of these after it, a bracket is ordinary text, as in "a < b" or "<3".
    return i + 1 < s.size() &&
           (isAsciiLetter(s[i + 1]) || s[i + 1] == u'/' || s[i + 1] == u'!' || s[i + 1] == u'?');
}

// Cuts the text without losing anything: the pieces joined in order give the input back.
std::vector<Piece> splitMarkup(StringView s) {
    std::vector<Piece> pieces;
    String plain;
    auto flush = [&] {
        if (!plain.empty()) pieces.push_back({std::move(plain), true});
        // A moved-from string has no guaranteed content, so it is cleared before it collects
        // again.
        plain.clear();
    };
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != u'<' || !isTagStart(s, i)) {
            plain.push_back(s[i++]);
            continue;
        }
        flush();
        size_t end = s.find(u'>', i);
        end = end == StringView::npos ? s.size() : end + 1;
        // The character after "<a" must close the tag or be white space; otherwise tags such as
        // "<abbr>" would count as links.
        const bool anchor = startsWithNoCase(s, i, u"<a") && (i + 2 >= s.size() || s[i + 2] == u'>' ||
                                                              StringFunctions::isWhiteSpace(s[i + 2]));
        if (anchor) {
            // The link's content stays as it is, up to and with its closing tag.
            size_t close = end;
            while (close < s.size() && !startsWithNoCase(s, close, u"</a")) ++close;
            // A link that is never closed protects the rest of the text from linking.
            if (close < s.size()) {
                size_t closeEnd = s.find(u'>', close);
                end = closeEnd == StringView::npos ? s.size() : closeEnd + 1;
            } else {
                end = s.size();
            }
        }
        pieces.push_back({String(s.substr(i, end - i)), false});
        i = end;
    }
    flush();
    return pieces;
}

struct LinkWriter {
    String open, close;
    explicit LinkWriter(int32_t color) {
        // The colour -1 leaves open and close empty, so links come out without a font tag.
        if (color == -1) return;
        // Widened first because the lowest 32-bit integer has no positive counterpart in 32 bits.
        const int64_t v = color;
        const uint64_t magnitude = uint64_t(v < 0 ? -v : v);
        static const char16_t* digits = u"0123456789abcdef";
        String hex;
        uint64_t m = magnitude;
        // Remainders arrive lowest digit first, so each goes in front: 26 gives "a", then "1a".
        // The loop runs at least once so that 0 is written as "0".
        do {
            hex.insert(hex.begin(), digits[m % 16]);
            m /= 16;
        } while (m);
        open = u"<font color=\"#" + String(v < 0 ? u"-" : u"") + hex + u"\">";
        close = u"</font>";
    }
    String link(StringView href, StringView text) const {
        return open + u"<a href=\"" + escapeMarkup(href) + u"\">" + escapeMarkup(text) + u"</a>" + close;
    }
};

// One pass: find(text, from, textStart) gives the next run [begin, end) and its href, or
// begin = npos; textStart says the piece opens the whole text (not a piece after a tag).
struct Found {
    size_t begin = StringView::npos, end = 0;
    String href;
};

// Replaces each run the finder reports by a finished link marked as not plain, so later passes
// never look inside its href. The text between runs stays plain for them.
template <class Finder>
std::vector<Piece> linkPass(std::vector<Piece> pieces, const LinkWriter& writer, Finder find) {
    std::vector<Piece> out;
    for (size_t k = 0; k < pieces.size(); ++k) {
        Piece& piece = pieces[k];
        if (!piece.plain) {
            out.push_back(std::move(piece));
            continue;
        }
        const StringView s = piece.text;
        const bool textStart = k == 0;
        size_t from = 0;
        while (true) {
            // A finder must return a begin no earlier than from and an end beyond begin, or this
            // loop would not move on.
            Found f = find(s, from, textStart);
            if (f.begin == StringView::npos) break;
            if (f.begin > from) out.push_back({String(s.substr(from, f.begin - from)), true});
            out.push_back({writer.link(f.href, s.substr(f.begin, f.end - f.begin)), false});
            from = f.end;
        }
        if (from < s.size()) out.push_back({String(s.substr(from)), true});
    }
    return out;
}

bool isPhoneChar(char16_t c) {
    return isAsciiDigit(c) || c == u'-' || c == u'+';
}

Found findPhone(StringView s, size_t from, bool textStart) {
    size_t i = from;
    while (i < s.size()) {
        // Right after a tag is no boundary: only the text's start, white space or a comma.
        const bool boundary =
            i == 0 ? textStart : StringFunctions::isWhiteSpace(s[i - 1]) || s[i - 1] == u',';
        if (!boundary || !isPhoneChar(s[i])) {
            ++i;
            continue;
        }
        size_t e = i;
        while (e < s.size() && isPhoneChar(s[e])) ++e;
        // The least length of 7 counts hyphens and pluses too: "0912-345" is linked, "12-34" is
        // not. A short run is passed over whole.
        if (e - i >= 7) return {i, e, u"tel:" + String(s.substr(i, e - i))};
        i = e;
    }
    return {};
}

Found findWeb(StringView s, size_t from, bool) {
    for (size_t i = from; i < s.size(); ++i) {
        size_t scheme = 0;
        if (startsWithNoCase(s, i, u"https://"))
            scheme = 8;
        else if (startsWithNoCase(s, i, u"http://"))
            scheme = 7;
        else if (!startsWithNoCase(s, i, u"www"))
            continue;
        size_t e = i + (scheme ? scheme : 3);
        while (e < s.size() && !endsAddress(s[e])) ++e;
        const StringView run = s.substr(i, e - i);
        String href = scheme ? platform::toLower(run.substr(0, scheme)) + String(run.substr(scheme))
                             : u"http://" + String(run);
        return {i, e, std::move(href)};
    }
    return {};
}

bool isMailLocalChar(char16_t c) {
    return isWordChar(c) || c == u'.' || c == u'-';
}
bool isMailHostChar(char16_t c) {
    return isAsciiLetter(c) || c == u'.' || c == u'-' || c == u'_';
}

Found findMail(StringView s, size_t from, bool) {
    const size_t at = s.find(u'@', from);
    if (at == StringView::npos) return {};
    size_t b = at;
    while (b > from && isMailLocalChar(s[b - 1])) --b;
    size_t e = at + 1;
    while (e < s.size() && isMailHostChar(s[e])) ++e;
    return {b, e, u"mailto:" + String(s.substr(b, e - b))};
}

}  // namespace

String StringFunctions::generateLinks(StringView text, int32_t linkColors) {
    const LinkWriter writer(linkColors);
    std::vector<Piece> pieces = splitMarkup(text);
    // The order settles overlaps: a web address with an @ in its path becomes one web link before
    // the mail pass could split it.
    pieces = linkPass(std::move(pieces), writer, findPhone);
    pieces = linkPass(std::move(pieces), writer, findWeb);
    pieces = linkPass(std::move(pieces), writer, findMail);
    String out;
    for (const Piece& p : pieces) out += p.text;
    return out;
}

bool StringFunctions::isURL(StringView text) {
    size_t i;
    if (startsWithNoCase(text, 0, u"http://"))
        i = 7;
    else if (startsWithNoCase(text, 0, u"https://"))
        i = 8;
    else if (startsWithNoCase(text, 0, u"ftp://"))
        i = 6;
    else
        return false;
    auto hostChar = [](char16_t c) { return isWordChar(c) || c == u'-'; };
    auto tailChar = [&](char16_t c) {
        return hostChar(c) || StringView(u".,@?^=%&:/~+#").find(c) != StringView::npos;
    };
    // Host: a label, a point and the first character of a second label; the rest of the host
    // is made of characters the tail allows too.
    size_t j = i;
    while (j < text.size() && hostChar(text[j])) ++j;
    if (j == i || j + 1 >= text.size() || text[j] != u'.' || !hostChar(text[j + 1])) return false;
    for (size_t k = j + 1; k < text.size(); ++k)
        if (!tailChar(text[k])) return false;
    const char16_t last = text.back();
    return last != u'.' && last != u',' && last != u':';
}

bool StringFunctions::isEmail(const String* text, bool canBeEmpty_p) {
    // This comes before the null test, so with canBeEmpty_p a missing text counts as valid just as
    // an empty one does.
    if (canBeEmpty_p && (!text || text->empty())) return true;
    if (!text) return false;
    const StringView s = *text;
    const size_t at = s.find(u'@');
    if (at == StringView::npos || at == 0) return false;
    for (size_t i = 0; i < at; ++i)
        if (!isMailLocalChar(s[i])) return false;
    const StringView host = s.substr(at + 1);
    // One word character, one or more of word/point/hyphen, a point, any of them, two letters.
    if (host.size() < 5 || !isWordChar(host[0])) return false;
    // An @ is not among the allowed characters, so a second one fails here.
    for (char16_t c : host)
        if (!isMailLocalChar(c)) return false;
    if (!isAsciiLetter(host[host.size() - 1]) || !isAsciiLetter(host[host.size() - 2])) return false;
    // The point needs two characters before it and two after: "ab.ir" passes with its point at 2,
    // "a.com" has its point at 1 and fails.
    for (size_t p = 2; p + 3 <= host.size(); ++p)
        if (host[p] == u'.') return true;
    return false;
}

bool StringFunctions::isPhoneNumber(const String* text) {
    if (!text) return false;
    const StringView s = *text;
    auto digitsFrom = [&](size_t at) {
        if (at + 8 > s.size()) return false;
        for (size_t k = at; k < at + 8; ++k)
            if (!isAsciiDigit(s[k])) return false;
        return true;
    };
    // The number may stand anywhere in the text and may go on after the eight digits, so "tel
    // 02112345678" passes. This finds a number; it does not test the whole text.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'0' && digitsFrom(i + 1)) return true;
        if (s.substr(i, 3) == u"+98" && digitsFrom(i + 3)) return true;
    }
    return false;
}

bool StringFunctions::isMobileNumber(const String* text) {
    if (!text || text->empty()) return false;
    // Exactly 11 characters beginning with "09", so a number in the "+98" form fails here although
    // isPhoneNumber accepts it.
    return !platform::number::isNaN(platform::number::toNumber(*text)) && text->size() == 11 &&
           platform::startsWith(*text, u"09");
}

bool StringFunctions::IsValidNationalCode(const String* text) {
    // Ten ASCII digits only: a text like "0x12345678" reads as a number but has no digits to check.
    if (!text || text->size() != 10) return false;
    for (char16_t c : *text)
        if (!isAsciiDigit(c)) return false;
    // Ten equal digits would pass the checksum: for ones the sum is 54, the remainder 10 and the
    // check digit 11 - 10 = 1. They have to be refused separately.
    if (std::all_of(text->begin(), text->end(), [&](char16_t c) { return c == (*text)[0]; })) return false;
    int sum = 0;
    // The first nine digits are weighted 10 down to 2.
    for (int i = 0; i < 9; ++i) sum += ((*text)[i] - u'0') * (10 - i);
    const int c = sum % 11;
    const int check = (*text)[9] - u'0';
    // For 123456789 the sum is 210 and the remainder 1, so the tenth digit must be 1. For
    // 001234567 it is 112 with remainder 2, so the tenth must be 9.
    return c < 2 ? check == c : check == 11 - c;
}

bool StringFunctions::isLocation(StringView text) {
    size_t i = 0;
    auto digits = [&] {
        const size_t b = i;
        while (i < text.size() && isAsciiDigit(text[i])) ++i;
        return i > b;
    };
    auto sign = [&](char16_t c) {
        if (i >= text.size() || text[i] != c) return false;
        ++i;
        return true;
    };
    // The helpers advance one shared position, so they must run from left to right, and the final
    // test refuses anything left over. "35.7,51.4" passes; whole numbers, blanks and signs do not.
    return digits() && sign(u'.') && digits() && sign(u',') && digits() && sign(u'.') && digits() &&
           i == text.size();
}

String StringFunctions::findMainDomain(StringView url, bool removeHTTPPart) {
    // An optional lower-case scheme, then at least one character up to "/", ":", "^" or a line end.
    auto hostEnd = [&](size_t from) {
        size_t e = from;
        while (e < url.size() && StringView(u"/:^\r\n").find(url[e]) == StringView::npos) ++e;
        return e;
    };
    const size_t scheme = platform::startsWith(url, u"https://")  ? 8
                          : platform::startsWith(url, u"http://") ? 7
                                                                  : 0;
    size_t end = hostEnd(scheme);
    if (end == scheme) end = scheme == 0 ? 0 : hostEnd(0);
    if (end == 0) return String();
    String found = platform::toLower(url.substr(0, end));
    if (removeHTTPPart) {
        found = platform::replaceAll(found, u"https://", u"");
        found = platform::replaceAll(found, u"http://", u"");
        found = platform::replaceAll(found, u"www.", u"");
    }
    return found;
}

int64_t StringFunctions::findPortOfURL(StringView url) {
    for (size_t i = url.find(u':'); i != StringView::npos; i = url.find(u':', i + 1)) {
        size_t e = i + 1;
        while (e < url.size() && isAsciiDigit(url[e])) ++e;
        if (e == i + 1 || e >= url.size() || url[e] != u'/') continue;
        const uint32_t port =
            platform::number::toUint32(platform::number::toNumber(url.substr(i + 1, e - i - 1)));
        return port == 0 ? -1 : int64_t(port);
    }
    return -1;
}

}  // namespace com::dravixapp
