// Phone numbers against libphonenumber's E.164 form where the normaliser agrees with it, and
// the normaliser's own answers where it does not.
#include <phonenumbers/phonenumberutil.h>

#include "ServicesTestEnv.h"
#include "app/PhoneNumberEditor.h"
#include "platform/core/Trace.h"

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;
using platform::String;

namespace {

// libphonenumber's answer in the normaliser's terms: a valid number in E.164 with "00" for
// "+", and for Iran only a mobile number; "false" otherwise.
std::string oracle(const std::string& input) {
    auto* util = PhoneNumberUtil::GetInstance();
    PhoneNumber n;
    if (util->Parse(input, "IR", &n) != PhoneNumberUtil::NO_PARSING_ERROR) return "false";
    if (!util->IsValidNumber(n)) return "false";
    if (n.country_code() == 98 && util->GetNumberType(n) != PhoneNumberUtil::MOBILE) return "false";
    std::string e164;
    util->Format(n, PhoneNumberUtil::E164, &e164);
    return "00" + e164.substr(1);
}

class PhoneNumberEditorTest : public ServicesEnvTest {};

TEST_F(PhoneNumberEditorTest, IranianNumbersAgainstLibphonenumber) {
    struct Case {
        const char* input;
        const char* expected;
        bool oracleAgrees;
    } cases[] = {
        {"09123456789", "00989123456789", true},
        {"0912 345 6789", "00989123456789", true},
        {"0912-345-6789", "00989123456789", true},
        {"۰۹۱۲ ۳۴۵ ۶۷۸۹", "00989123456789", true},  // Persian digits
        {"٠٩١٢٣٤٥٦٧٨٩", "00989123456789", true},    // Arabic-Indic digits
        {"+989123456789", "00989123456789", true},
        {"+98 912 345 6789", "00989123456789", true},
        {"00989123456789", "00989123456789", true},
        {"989123456789", "00989123456789", true},
        {"9123456789", "00989123456789", true},
        {"+98912345678", "false", true},       // eight digits after the 9: 13 characters
        {"912345678", "false", true},          // too short
        {"091234567890", "false", true},       // too long: one digit more
        {"09123456789012", "false", true},     // far too long
        {"00989123456789012", "false", true},  // an international form too long
        {"0012345678", "false", true},         // "00" and eight digits
        {"+12025550123", "0012025550123", true},
        {"02112345678", "false", true},  // a Tehran landline is no mobile number
        // Where the normaliser answers on its own.
        {"0912.345.6789", "false", false},  // a dot is no digit
        {"0912/345/6789", "false", false},
        {"0989123456789", "00989123456789", false},  // "0989" takes a zero in front
        {"0998123456789", "false", false},           // "09" is followed by no "8" here: too long
        {"+989123456789e0", "false", false},
        {"0x9123456789", "false", false},
        {"abcdefghijk", "false", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        String got = PhoneNumberEditor::clearPhoneNumber(platform::fromUtf8(c.input));
        EXPECT_EQ(platform::toUtf8(got), c.expected);
        if (c.oracleAgrees) {
            EXPECT_EQ(oracle(c.input), c.expected) << "libphonenumber";
        }
    }
    EXPECT_EQ(PhoneNumberEditor::clearPhoneNumber(nullptr), u"false");
}

TEST_F(PhoneNumberEditorTest, RefusalsSayWhy) {
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"912345678", "The number is to short"},
        {u"0912/345/678", "this is not a number"},
        {u"0012345678", "number is to short"},
        {u"091234567890", "this is not an Iranian mobile number"},
    };
    for (const auto& [input, line] : cases) {
        SCOPED_TRACE(line);
        platform::TraceCapture log;
        EXPECT_EQ(PhoneNumberEditor::clearPhoneNumber(input), u"false");
        EXPECT_TRUE(log.contains(line));
    }
}

TEST_F(PhoneNumberEditorTest, IranMobileKeepsTheLastNineCharacters) {
    EXPECT_EQ(PhoneNumberEditor::IranMobile(u"00989123456789"), u"09123456789");
    EXPECT_EQ(PhoneNumberEditor::IranMobile(u"123456789"), u"09123456789");
    EXPECT_EQ(PhoneNumberEditor::IranMobile(u"12345678"), u"");
    EXPECT_EQ(PhoneNumberEditor::IranMobile(nullptr), u"");
}

}  // namespace
