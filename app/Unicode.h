#pragma once
// The Persian/Arabic shaper: letter forms, joining, right-to-left ordering and the
// rewriting of server HTML into the tag set of the app's rich-text fields.
//
// This is not the Unicode bidi algorithm and must not become one: digits, brackets
// and punctuation follow the app's own direction sets, and the rest of the app
// (line breaking, cached layouts) depends on exactly this output.
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "platform/core/String.h"
#include "platform/display/TextFormat.h"

namespace platform {
class TextField;
}

// One entry of the letter table. Its length tells its kind: 7 a joining letter
// (isolated, final, medial, initial at 0, 2, 4, 6; fillers between), 6 tatweel,
// 2 a transparent mark, 1 a replacement character.
struct UnicodeLetterEntry {
    uint8_t length = 0;
    std::array<char16_t, 7> chars{};
    platform::StringView text() const { return platform::StringView(chars.data(), length); }
};

// The letter table: one-character keys to entries, read by array index.
class UnicodeLetterTable {
  public:
    // nullptr when the character is not a key.
    const UnicodeLetterEntry* find(char16_t key) const {
        int slot = -1;
        if (key < 0x100) {
            slot = latin_[key] - 1;
        } else if ((key & 0xFF00) == 0x0600) {
            slot = arabic_[key & 0xFF] - 1;
        }
        return slot < 0 ? nullptr : &entries_[static_cast<size_t>(slot)];
    }
    // A lookup of a text: only one-character texts can be keys.
    std::optional<platform::StringView> find(platform::StringView key) const;
    bool contains(char16_t key) const { return find(key) != nullptr; }

    size_t size() const { return keys_.size(); }
    // Keys in the order the table was built.
    const std::vector<char16_t>& keys() const { return keys_; }

    void add(char16_t key, platform::StringView entry);

  private:
    std::vector<char16_t> keys_;
    std::vector<UnicodeLetterEntry> entries_;
    std::array<uint8_t, 256> latin_{};   // slot + 1 for U+0000..U+00FF, 0 = no entry
    std::array<uint8_t, 256> arabic_{};  // slot + 1 for U+0600..U+06FF
};

class Unicode {
  public:
    explicit Unicode(bool numCorrection = true);

    // ---- letter table and joining types
    const UnicodeLetterTable QVDlistChr;

    // Joining type: bit 1 joins the previous character, bit 2 the next; 4 = transparent.
    int32_t QVDfindeType(char16_t c);
    // Form -1 (a whole left-to-right run), 0 isolated, 1 final, 2 initial, 3 medial.
    platform::String QVDbekesh(platform::StringView text, int form = -1) const;

    // Characters always written left to right (digits of three families, percent signs,
    // Arabic decimal and thousands separators).
    static constexpr platform::StringView kAdad =
        u"0123456789\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669"
        u"\u06F0\u06F1\u06F2\u06F3\u06F4\u06F5\u06F6\u06F7\u06F8\u06F9"
        u"\u066B\u066C\u0609\u060A\u066A";
    static inline platform::String adad = platform::String(kAdad);
    // Below U+0589 without an entry, yet right to left.
    static inline platform::String estesna = u"-[]\u00BB\u00AB)(\"/\\:";
    static constexpr char16_t halfSpace1 = u'\u200C';
    static constexpr char16_t halfSpace2 = u'\u00AC';

    // ---- direction switches (the app keeps the defaults)
    static inline platform::String forceToEnglish;
    static inline bool smartTextAlign = false;
    static inline platform::String floatingChars = u"-/\\+=.()";
    static inline platform::String notSureChars = u"0123456789";
    static inline bool lastRtlStatus = true;
    static inline bool convertToArabicNumber = false;

    // ---- plain text
    // One logical line to the visual string a left-to-right field must show.
    // style 1/3: the first character joins backwards; 2/3: the last joins forwards.
    platform::String toUnicode(platform::StringView text, int style = 0);
    static platform::String farsiCorrection(platform::StringView text);
    static platform::String NumberChange(platform::StringView text);
    static platform::String numCorrection(platform::StringView text);
    static platform::String entersCorrection(platform::StringView text);
    platform::String revertConvert(platform::StringView text) const;
    static std::vector<int32_t> getChars(platform::StringView text, char16_t c = u' ');

    // ---- HTML
    static platform::String htmlCorrect(platform::StringView html, int32_t linkColor = -1,
                                        bool replacePwithEnter = false, double fontSizeIs = 20);
    platform::String HTMLUnicode(platform::StringView text);
    // Value of the first COLOR, SIZE, ALIGN or LEADING attribute (first flag set), upper-cased;
    // empty when none is chosen or found.
    static platform::String getPorp(platform::StringView markup, bool color, bool size = false,
                                    bool align = false, bool leading = false);
    static platform::String setPorp(platform::StringView markup, platform::StringView value, bool color,
                                    bool size = false, bool align = false, bool leading = false);
    static platform::String TagName(platform::StringView tag);
    // Probes the field's alignment with "s", auto-sizes it centred when asked, then sets
    // the markup as its rich text.
    static void justHTML(platform::TextField& field, platform::StringView text, bool autoSize = true);

    // ---- measured line breaking
    // Lays the text (logical order, may hold markup) into the field: every paragraph shaped,
    // measured glyph by glyph on one unwrapped line, cut at blanks into lines that fit the
    // field's width less 4, full lines justified with extra blanks when asked, the field
    // then holding just those lines. 4294967295 lines means no limit. False (and the caller's
    // text shown unshaped) when the field's font gives no glyph rectangles.
    bool HTMLfastUnicodeOnLines(platform::TextField& field, platform::StringView text, bool justify = true,
                                uint32_t maxLines = 4294967295u);
    // The same without justification or limit; the flag is kept for callers and does nothing.
    bool fastUnicodeOnLines(platform::TextField& field, platform::StringView text,
                            bool detectLanguage = true);

    // ---- older layout by text height, kept for fields laid out the old way
    void UnicodeSet(platform::TextField& field, platform::StringView text, bool justifyFlag = false,
                    bool autoSize_F = true);
    // Lengthens a one-line text with tatweels while it still fits one line of the field.
    platform::String justifyUnicode(platform::TextField& field, platform::StringView text);
    // One tatweel at a random joint between two joined letters, outside tags; nullopt when
    // the text has no such joint. The number is where the next search may start.
    std::optional<std::pair<platform::String, int32_t>> putJUnicode(platform::StringView text, int32_t start);
    // Cuts markup in two at a position without splitting a tag.
    static std::pair<platform::String, platform::String> htmlSplit(platform::StringView markup,
                                                                   int32_t position);
    // Last splitter (",", ".", blank, "-", ")", ":") outside tags below length - 2; 0 when none.
    static int32_t getLastSplit(platform::StringView markup);
    static inline platform::String splitters = u",. -):";

  private:
    // Justification: `count` blanks spread over the line's words (never after the last), in
    // the font and size of `blank` when given; then, for a line cut short, "..." in place of
    // each run's leading word and its blank.
    static std::vector<platform::TextRun> insertSpaceInXML(const std::vector<platform::TextRun>& chunk,
                                                           int64_t count = 0,
                                                           const platform::TextFormat* blank = nullptr,
                                                           bool cutShort = false);
    static int64_t randGen(int64_t seed, int64_t length);

    bool QVDisEnglish(char16_t c, platform::StringView whole = {}, size_t index = 0, bool hasWhole = false,
                      bool lookingForard = false);
    bool directionOf(char16_t c, bool lookingForard);
    int typeAsNeighbour(char16_t c);

    // Memos, one slot per UTF-16 code unit, -1 until asked.
    std::vector<int8_t> typeHirostic;
    std::vector<int8_t> helperObject;
    // End of the last scanned run of floating characters (context mode), reset per line.
    size_t floatScanEnd_ = 0;
    // Reverse map for revertConvert, built with the table.
    std::vector<std::pair<char16_t, char16_t>> revertMap_;
    std::minstd_rand random_{std::random_device{}()};
};
