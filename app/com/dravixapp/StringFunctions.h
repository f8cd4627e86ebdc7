#pragma once
// Static text helpers: Persian-script test, blank clean-up, shortening, HTML and JSON
// clean-up, a search that tolerates Arabic-script variants, small formatters.
// Overloads taking `const String*` accept null, as callers holding dynamic values do.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "platform/core/String.h"
#include "platform/core/Value.h"

namespace platform {
class TextField;
}

namespace com::dravixapp {

class StringFunctions {
  public:
    struct SearchPoint {
        int32_t x;  // start of the match
        int32_t y;  // end of the match (exclusive)
        bool operator==(const SearchPoint&) const = default;
    };

    static bool isPersian(platform::StringView text,
                          double stringLength = std::numeric_limits<double>::quiet_NaN());
    static bool isPersian(const platform::String* text,
                          double stringLength = std::numeric_limits<double>::quiet_NaN());

    static platform::String clearSpacesAndTabs(platform::StringView text);
    static platform::String clearSpacesAndTabs(const platform::String* text);
    static platform::String clearSpacesAndTabsAndArrows(platform::StringView text);

    // `short` of the app; the name is a C++ keyword.
    static platform::String short_(platform::StringView text, int32_t len = 10,
                                   platform::StringView removeEntersWith = {});
    static platform::String short_(const platform::String* text, int32_t len = 10,
                                   platform::StringView removeEntersWith = {});

    static platform::String makeHTMLWithSize(platform::StringView html, uint32_t size);
    static platform::String htmlCorrect(platform::StringView html, int32_t linkColor = -1,
                                        bool replacePwithEnter = false, double fontSizeIs = 20);
    // The markup as the field's rich text, the field auto-sized centred when asked (Unicode's).
    static void justHTML(platform::TextField& field, platform::StringView text, bool autoSize = true);

    static bool isArabic(platform::StringView text);
    static std::vector<SearchPoint> search(platform::StringView text, platform::StringView word,
                                           bool fineAll = true, bool arabic = false, bool arabic2 = false);
    static platform::String clearDoubleQuartmarksOnJSON(platform::StringView json);
    static platform::String jsonCorrector(platform::StringView json);
    static platform::String utfToUnicode(platform::StringView text);
    static platform::String removeHTML(platform::StringView text);
    static platform::String removeHTML(const platform::String* text);
    static platform::String clearHTMLTags(platform::StringView text) { return removeHTML(text); }
    static platform::String clearHTMLTags(const platform::String* text) { return removeHTML(text); }
    static platform::String htmlCharacterEncoder(platform::StringView text);
    static int32_t compairFarsiString(const platform::String* a, const platform::String* b);
    static int32_t compairFarsiString(platform::StringView a, platform::StringView b);
    static platform::String removeNumberFromBegining(platform::StringView text);
    static platform::String currancyPrint(const platform::Value& value);
    static uint32_t returnLasNumberPartInInteger(platform::StringView text);
    static uint32_t stringToColor(platform::StringView text);
    static platform::String randomString(uint32_t length);
    static platform::String removeReservedChar(platform::StringView text,
                                               platform::StringView joinChar = u"_");
    static platform::String removeSpacesFromTwoSides(platform::StringView text);
    static std::optional<platform::String> removeSpacesFromTwoSides(const platform::String* text);
    static platform::String trim(platform::StringView text) { return removeSpacesFromTwoSides(text); }
    static std::optional<platform::String> trim(const platform::String* text) {
        return removeSpacesFromTwoSides(text);
    }
    static platform::String clearExtraSpaces(platform::StringView text);
    static bool isNullOrEmpty(const platform::String* text) { return !text || text->empty(); }
    static bool isNullOrEmpty(platform::StringView text) { return text.empty(); }
    static bool isNotEmptyString(const platform::String* text) {
        return text && !clearSpacesAndTabs(*text).empty();
    }
    static bool isNotEmptyString(platform::StringView text) { return !clearSpacesAndTabs(text).empty(); }
    static platform::String fileSizeInString(double bytes);

    // As TimeToString's.
    static platform::String timeInString(double seconds);
    static platform::String numToString(const platform::Value& value, uint32_t length = 2);

    // Phone numbers, web and e-mail addresses in a text as rich-text links, each wrapped in a
    // font element of linkColors unless it is -1. Tags and the content of existing links are
    // left alone; addresses stop at blanks, quotes and angle brackets.
    static platform::String generateLinks(platform::StringView text, int32_t linkColors = -1);
    // Whole-text tests and URL parts.
    static bool isURL(platform::StringView text);
    static bool isEmail(const platform::String* text, bool canBeEmpty_p = false);
    static bool isEmail(platform::StringView text, bool canBeEmpty_p = false) {
        const platform::String t(text);
        return isEmail(&t, canBeEmpty_p);
    }
    static bool isPhoneNumber(const platform::String* text);
    static bool isPhoneNumber(platform::StringView text) {
        const platform::String t(text);
        return isPhoneNumber(&t);
    }
    static bool isMobileNumber(const platform::String* text);
    static bool isMobileNumber(platform::StringView text) {
        const platform::String t(text);
        return isMobileNumber(&t);
    }
    static bool IsValidNationalCode(const platform::String* text);
    static bool IsValidNationalCode(platform::StringView text) {
        const platform::String t(text);
        return IsValidNationalCode(&t);
    }
    static bool isLocation(platform::StringView text);
    static platform::String findMainDomain(platform::StringView url, bool removeHTTPPart = true);
    // -1 when there is no ":port/" or the port is 0.
    static int64_t findPortOfURL(platform::StringView url);

    // Shared with the input and search helpers: the runtime's white space (\s).
    static bool isWhiteSpace(char16_t c);
};

}  // namespace com::dravixapp
