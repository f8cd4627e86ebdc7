/*
 * Normalises phone numbers by their text prefixes. clearPhoneNumber strips spaces and hyphens,
 * passes the text through numberCorrection, turns a leading plus into "00" and walks an ordered
 * chain of prefix tests in which the first match decides. Two closing length checks then judge the
 * result. IranMobile works apart from this: it cuts characters off the end without checking them.
 */
#include "app/PhoneNumberEditor.h"

#include "app/UnicodeStatic.h"
#include "platform/core/Trace.h"

using platform::String;
using platform::StringView;

namespace {

// A refusal is ordinary non-empty text, so callers have to compare with it; a test for empty text
// does not find it.
const char16_t* const kRefused = u"false";
constexpr size_t kTemplateLength = 10;       // an Iranian mobile number without its leading zero
constexpr size_t kInternationalLength = 14;  // "0098" and those ten digits

bool asciiDigits(StringView t) {
    for (char16_t c : t)
        if (c < u'0' || c > u'9') return false;
    return !t.empty();
}

bool at(StringView t, size_t i, char16_t c) {
    return t.size() > i && t[i] == c;
}

}  // namespace

String PhoneNumberEditor::clearPhoneNumber(const String* phoneNumber) {
    if (!phoneNumber) return kRefused;
    return clearPhoneNumber(StringView(*phoneNumber));
}

String PhoneNumberEditor::clearPhoneNumber(StringView phoneNumber) {
    String text;
    for (char16_t c : phoneNumber)
        if (c != u' ' && c != u'-') text += c;
    text = UnicodeStatic::numberCorrection(text);
    // Also guarantees that text[0] below exists. A leading plus counts as one of the ten
    // characters.
    if (text.size() < kTemplateLength) {
        platform::trace("The number is to short");
        return kRefused;
    }
    if (text[0] == u'+') text = u"00" + text.substr(1);
    // Digits only: a whole-text number test would let dots, exponents and hex through.
    if (!asciiDigits(text)) {
        platform::trace("this is not a number");
        return kRefused;
    }

    String result;
    if (platform::startsWith(text, u"000")) {
        return kRefused;
    } else if (platform::startsWith(text, u"0098") && text.size() < kInternationalLength) {
        return kRefused;
    } else if (platform::startsWith(text, u"00")) {
        // Numbers of other countries pass unchanged, and so does "0098" with 14 or more
        // characters, which the last check judges.
        result = text;
    } else if (text[0] == u'0' && !at(text, 1, u'0') && !at(text, 1, u'9')) {
        return kRefused;
    } else if (platform::startsWith(text, u"098") && !at(text, 3, u'9')) {
        return kRefused;
    } else if (platform::startsWith(text, u"0989")) {
        result = u"0" + text;
    } else if (platform::startsWith(text, u"09") && !at(text, 2, u'8')) {
        // "09123456789" loses its zero and becomes "00989123456789".
        result = u"0098" + text.substr(1);
    } else if (platform::startsWith(text, u"98")) {
        result = u"00" + text;
    } else if (text[0] == u'9' && !at(text, 1, u'8')) {
        result = u"0098" + text;
    } else {
        return kRefused;
    }

    // Of the branches above, the "00" one alone can give ten characters, as with "0012345678"; the
    // others lengthen the text.
    if (result.size() == kTemplateLength) {
        platform::trace("number is to short");
        return kRefused;
    }
    // An Iranian number must be a whole mobile number: "00989" and nine digits.
    if (platform::startsWith(result, u"0098") &&
        !(result.size() == kInternationalLength && result[4] == u'9')) {
        platform::trace("this is not an Iranian mobile number");
        return kRefused;
    }
    return result;
}

String PhoneNumberEditor::IranMobile(const String* phoneNumber) {
    if (!phoneNumber) return {};
    return IranMobile(StringView(*phoneNumber));
}

// "+989123456789" gives "09123456789". Separators are not stripped here, so a space counts among
// the nine.
String PhoneNumberEditor::IranMobile(StringView phoneNumber) {
    if (phoneNumber.size() < 9) return {};
    return u"09" + String(phoneNumber.substr(phoneNumber.size() - 9));
}
