#pragma once
// The one door to the shaper. Makes the app's single Unicode instance on first use, chooses
// between shaped and plain output by two switches, and keeps a persistent cache of shaped
// lines and laid-out paragraphs ("unicodTextTemp"), so that a text once laid out for a field
// of the same kind is shown again with one rich-text assignment, in this run or a later one.
#include <cstdint>
#include <memory>
#include <optional>

#include "app/Unicode.h"
#include "platform/core/String.h"
#include "platform/core/Value.h"

namespace platform {
class PersistentObject;
class TextField;
}  // namespace platform

class UnicodeStatic {
  public:
    static inline std::shared_ptr<Unicode> uni;
    static inline std::shared_ptr<platform::PersistentObject> tempStrings;
    static inline platform::String tempID = u"unicodTextTemp";
    // Texts are shown unshaped (see the decision in the source).
    static inline bool deactiveConvertor = false;
    // Only texts in Persian script are shaped.
    static inline bool detectArabicScript = false;

    // Stored with the cache. A cache written under another version, or measured with other
    // font files, is dropped: raise the version whenever shaping or layout output changes.
    static constexpr double cacheVersion = 1;

    // One line, shaped into visual order; arabicNumber shows ASCII digits as Persian ones.
    static platform::String convert(platform::StringView text, bool useCash = false,
                                    bool arabicNumber = false);
    // Null stays null where the text is returned untouched, else becomes "".
    static std::optional<platform::String> convert(const platform::String* text, bool useCash = false,
                                                   bool arabicNumber = false);
    // Lays a text that may hold markup ("[[" and "]]" for the angle brackets) into a
    // multi-line field, measured and justified when asked; splitIfToLong keeps to the lines
    // that fit the field's present height, the last cut short with "...".
    static void htmlText(platform::TextField& field, platform::StringView text, bool useCash = true,
                         bool autoSize = false, bool justify = true, bool splitIfToLong = false,
                         uint32_t maxLines = 4294967295u);
    // Into a word-wrapped multi-line field, measured, not justified, not cached.
    static void fastUnicodeOnLines(platform::TextField& field, platform::StringView text,
                                   bool autoSize = false);

    static platform::String arabicNumber(platform::StringView text);
    static platform::String numberCorrection(platform::StringView text);
    // Persian yeh and kaf (and alef maksura) to the Arabic forms typed input is saved with.
    static platform::String KaafYe(platform::StringView text);

    // The cache id of a text for a field (none: a new field's defaults) and a line limit:
    // width, length, first 20 and last 5 characters, the sums of both halves' codes, font
    // size, font name with the bold flag, the limit, then a digest of the whole text. Entries
    // are stored under this id and the option the result depends on (digits or justify).
    static platform::String textID(const platform::TextField* field, platform::StringView text,
                                   uint32_t maxLines = 0);

    // Another store name from now on: a new shaper, that store opened.
    static void setID(platform::StringView name);
    // Deletes a store's contents (the current one by default); the next use opens it empty.
    static void clearMyTemp(std::optional<platform::StringView> name = std::nullopt);
    // An empty map in memory, written at the next save.
    static void resetTemp();
    static platform::String revertConvert(platform::StringView text);
    static platform::String clearArabicStyles(platform::StringView text);
    // Any character code above 1000.
    static bool isArabic(platform::StringView text);

  private:
    static void firstSetUp();
    static void openStore();
    static void checkFonts();
    static platform::Value loadStringFromData(const platform::String& id);
    static void saveStringOnID(const platform::String& id, const platform::String& value);
    static bool shaped(platform::StringView text, bool& persian);
    static void plainText(platform::TextField& field, platform::StringView text, bool justify);
    static uint32_t linesThatFit(platform::TextField& field);

    static inline size_t fontFamilies_ = 0;  // embedded families when the fonts were checked
    static inline uint64_t storeBytes_ = 0;  // what the store takes on the disk, as last written
};
