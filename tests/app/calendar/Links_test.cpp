// Automatic links in texts, and the whole-text format tests.
#include <gtest/gtest.h>

#include "app/com/dravixapp/StringFunctions.h"

using com::dravixapp::StringFunctions;
using platform::String;

namespace {

// Checks the text functions that turn phone, web and mail runs into anchors, and those that judge
// or take apart a whole text such as an address, a phone number or a national code. The link tests
// compare the complete output, so text around a link must come through unchanged as well. The
// functions are static and the tests share no state, so they can run in any order.
struct LinkCase {
    const char16_t* text;
    const char16_t* linked;
};

}  // namespace

TEST(GenerateLinks, PhoneWebAndMailRuns) {
    const LinkCase cases[] = {
        {u"call 09121234567 now", u"call <a href=\"tel:09121234567\">09121234567</a> now"},
        {u"09121234567 first", u"<a href=\"tel:09121234567\">09121234567</a> first"},
        {u"a,+98-912-123", u"a,<a href=\"tel:+98-912-123\">+98-912-123</a>"},
        {u"on 1403-01-05 we", u"on <a href=\"tel:1403-01-05\">1403-01-05</a> we"},
        // Right after a tag a run is not linked; after white space inside markup it is.
        {u"<br>09121234567", u"<br>09121234567"},
        {u"<b>09121234567</b> and <br> 09121234567",
         u"<b>09121234567</b> and <br> <a href=\"tel:09121234567\">09121234567</a>"},
        {u"code 123456 only", u"code 123456 only"},
        {u"id12345678", u"id12345678"},
        {u"see www.example.com today", u"see <a href=\"http://www.example.com\">www.example.com</a> today"},
        {u"see http://example.com/a?b=1",
         u"see <a href=\"http://example.com/a?b=1\">http://example.com/a?b=1</a>"},
        {u"HTTP://Example.com", u"<a href=\"http://Example.com\">HTTP://Example.com</a>"},
        {u"https://example.com/x", u"<a href=\"https://example.com/x\">https://example.com/x</a>"},
        {u"https://www.example.com", u"<a href=\"https://www.example.com\">https://www.example.com</a>"},
        {u"mail ali.r_2@mail-host.ir\nbye",
         u"mail <a href=\"mailto:ali.r_2@mail-host.ir\">ali.r_2@mail-host.ir</a>\nbye"},
        {u"a @ b", u"a <a href=\"mailto:@\">@</a> b"},
        {u"متن بی پیوند", u"متن بی پیوند"},
    };
    // The input is added to the message because a failing row of the table could not be told from
    // the others otherwise.
    for (const LinkCase& c : cases)
        EXPECT_EQ(StringFunctions::generateLinks(c.text), c.linked) << platform::toUtf8(c.text);
}

TEST(GenerateLinks, ColourWrapsEveryLink) {
    EXPECT_EQ(StringFunctions::generateLinks(u"www.a.ir", 0x0000FF),
              u"<font color=\"#ff\"><a href=\"http://www.a.ir\">www.a.ir</a></font>");
    // The font tag goes round each link separately, so the space between the mail and the phone
    // link stays outside both. The colour is written in lower-case hex.
    EXPECT_EQ(StringFunctions::generateLinks(u"x@y.ir 09121234567", 0x123ABC),
              u"<font color=\"#123abc\"><a href=\"mailto:x@y.ir\">x@y.ir</a></font> "
              u"<font color=\"#123abc\"><a href=\"tel:09121234567\">09121234567</a></font>");
}

// Markup in the text is left alone: tags, attribute values and the content of links.
TEST(GenerateLinks, TagsAndExistingLinksStayAsTheyAre) {
    // Text inside an existing anchor is skipped whatever the case of the tag, since a link within
    // a link would be broken markup. Other tags, such as b, do not stop a web link in their
    // content. The bare < in 1 < 2 has no closing bracket and must not swallow the address after
    // it.
    const LinkCase cases[] = {
        {u"<img src=\"http://x.ir/a.png\"> www.b.ir",
         u"<img src=\"http://x.ir/a.png\"> <a href=\"http://www.b.ir\">www.b.ir</a>"},
        {u"<a href=\"http://x.ir\">www.x.ir 09121234567</a> and www.y.ir",
         u"<a href=\"http://x.ir\">www.x.ir 09121234567</a> and <a href=\"http://www.y.ir\">www.y.ir</a>"},
        {u"<A HREF='mailto:a@b.ir'>a@b.ir</A>", u"<A HREF='mailto:a@b.ir'>a@b.ir</A>"},
        {u"<b>www.z.ir</b>", u"<b><a href=\"http://www.z.ir\">www.z.ir</a></b>"},
        {u"1 < 2 and www.q.ir", u"1 < 2 and <a href=\"http://www.q.ir\">www.q.ir</a>"},
        // A web address already linked is not searched again for a mail run.
        {u"http://user@host.ir/x", u"<a href=\"http://user@host.ir/x\">http://user@host.ir/x</a>"},
    };
    for (const LinkCase& c : cases)
        EXPECT_EQ(StringFunctions::generateLinks(c.text), c.linked) << platform::toUtf8(c.text);
}

// An address never carries quotes or angle brackets into the markup it makes.
TEST(GenerateLinks, HostileAddressesCannotBreakOut) {
    // The web run ends at the double quote, so the href cannot be closed early; the rest follows
    // the anchor as plain text.
    EXPECT_EQ(StringFunctions::generateLinks(u"www.a.ir\"onclick=\"x()"),
              u"<a href=\"http://www.a.ir\">www.a.ir</a>\"onclick=\"x()");
    // A single quote ends the run in the same way.
    EXPECT_EQ(StringFunctions::generateLinks(u"www.a.ir'x"), u"<a href=\"http://www.a.ir\">www.a.ir</a>'x");
    // An encoded bracket may be part of the address, because it stays encoded in both the href and
    // the visible text.
    EXPECT_EQ(StringFunctions::generateLinks(u"http://a.ir&lt;script"),
              u"<a href=\"http://a.ir&lt;script\">http://a.ir&lt;script</a>");
    // Only web, mail and phone links are made; other schemes stay text.
    EXPECT_EQ(StringFunctions::generateLinks(u"javascript:alert(1)"), u"javascript:alert(1)");
}

TEST(FormatTests, IsURL) {
    // The whole text must be an address: a space at the front or inside fails it, and so does a
    // dot, comma or colon at the end. The host needs a dot, which turns localhost away. The scheme
    // may be in capitals, and ftp passes while mailto and javascript do not.
    const std::pair<const char16_t*, bool> cases[] = {
        {u"http://example.com", true},
        {u"HTTPS://a-b.example.ir/path/to?x=1&y=%20#top", true},
        {u"ftp://files.example.com/a.zip", true},
        {u"http://localhost", false},
        {u"http://example.com.", false},
        {u"http://example.com/a,", false},
        {u"http://example.com:", false},
        {u"http://example.com:8080/", true},
        {u"http://exa mple.com", false},
        {u" http://example.com", false},
        {u"http://a..b", false},
        {u"http://a.b..c", true},
        {u"mailto:a@b.ir", false},
        {u"javascript://a.b/%0aalert(1)", false},
        {u"", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StringFunctions::isURL(text), expected) << platform::toUtf8(text);
}

TEST(FormatTests, EmailPhoneMobileLocation) {
    EXPECT_TRUE(StringFunctions::isEmail(u"ali.rezaei-2@mail.example.ir"));
    EXPECT_TRUE(StringFunctions::isEmail(u"A_B@X1.IO"));
    EXPECT_FALSE(StringFunctions::isEmail(u"ali@example"));
    // The last part of the domain takes letters only, so the 0 in c0 fails it.
    EXPECT_FALSE(StringFunctions::isEmail(u"ali@ex.c0"));
    EXPECT_FALSE(StringFunctions::isEmail(u"@example.com"));
    // A part of the domain may not be empty, as it is here between the @ and the first dot.
    EXPECT_FALSE(StringFunctions::isEmail(u"a@.example.com"));
    EXPECT_FALSE(StringFunctions::isEmail(u"a b@example.com"));
    EXPECT_FALSE(StringFunctions::isEmail(u""));
    // The second argument lets a missing address pass; empty text and a null pointer then count as
    // valid, and without it both fail.
    EXPECT_TRUE(StringFunctions::isEmail(u"", true));
    EXPECT_TRUE(StringFunctions::isEmail(static_cast<const String*>(nullptr), true));
    EXPECT_FALSE(StringFunctions::isEmail(static_cast<const String*>(nullptr)));

    // The number is searched for within the text, so words or letters before it do no harm.
    EXPECT_TRUE(StringFunctions::isPhoneNumber(u"tel: +989121234567"));
    EXPECT_TRUE(StringFunctions::isPhoneNumber(u"x012345678"));
    // Seven digits are too few, and in the next check the +98 prefix does not make up for a short
    // number.
    EXPECT_FALSE(StringFunctions::isPhoneNumber(u"1234567"));
    EXPECT_FALSE(StringFunctions::isPhoneNumber(u"+9812345"));
    EXPECT_FALSE(StringFunctions::isPhoneNumber(static_cast<const String*>(nullptr)));

    // Here the whole text counts: eleven digits, the first a 0. The failing texts below have ten
    // digits, a letter at the end, a leading 1, or nothing at all.
    EXPECT_TRUE(StringFunctions::isMobileNumber(u"09121234567"));
    EXPECT_FALSE(StringFunctions::isMobileNumber(u"9121234567"));
    EXPECT_FALSE(StringFunctions::isMobileNumber(u"0912123456a"));
    EXPECT_FALSE(StringFunctions::isMobileNumber(u"19121234567"));
    EXPECT_FALSE(StringFunctions::isMobileNumber(u""));

    EXPECT_TRUE(StringFunctions::isLocation(u"35.6892,51.3890"));
    EXPECT_FALSE(StringFunctions::isLocation(u"-35.6892,51.3890"));
    // Latitude and longitude are parted by a comma alone, so a space after it fails. Whole numbers
    // such as 35,51 fail too, as both need a fraction.
    EXPECT_FALSE(StringFunctions::isLocation(u"35.6892, 51.3890"));
    EXPECT_FALSE(StringFunctions::isLocation(u"35,51"));
}

// The first nine digits are weighted from 10 down to 2 and summed, and the remainder by 11 decides
// the tenth: a remainder of 2 or more asks for 11 minus it, and 1 asks for 1.
TEST(FormatTests, NationalCode) {
    // 001234567 weighs 8 + 14 + 18 + 20 + 20 + 18 + 14 = 112, remainder 2: check digit 9.
    EXPECT_TRUE(StringFunctions::IsValidNationalCode(u"0012345679"));
    EXPECT_FALSE(StringFunctions::IsValidNationalCode(u"0012345670"));
    // 000000006 weighs 12, remainder 1: only 1 as the tenth digit.
    EXPECT_TRUE(StringFunctions::IsValidNationalCode(u"0000000061"));
    EXPECT_FALSE(StringFunctions::IsValidNationalCode(u"0000000060"));
    EXPECT_FALSE(StringFunctions::IsValidNationalCode(u"0000000000"));
    // Repeated digits need a rule of their own, because the sum accepts them: 7 times 54 is 378,
    // remainder 4, and 11 - 4 is 7, the very digit given.
    EXPECT_FALSE(StringFunctions::IsValidNationalCode(u"7777777777"));
    EXPECT_FALSE(StringFunctions::IsValidNationalCode(u"001234567"));
    // Texts that read as numbers but are not ten digits.
    EXPECT_FALSE(StringFunctions::IsValidNationalCode(u"0x12345679"));
    // The leading space brings this to ten characters, so counting the length is not enough; every
    // character has to be a digit.
    EXPECT_FALSE(StringFunctions::IsValidNationalCode(u" 012345679"));
    EXPECT_FALSE(StringFunctions::IsValidNationalCode(static_cast<const String*>(nullptr)));
}

TEST(FormatTests, DomainAndPort) {
    EXPECT_EQ(StringFunctions::findMainDomain(u"https://www.Example.com/a/b"), u"example.com");
    EXPECT_EQ(StringFunctions::findMainDomain(u"https://www.Example.com/a/b", false),
              u"https://www.example.com");
    EXPECT_EQ(StringFunctions::findMainDomain(u"example.com:8080/x"), u"example.com");
    EXPECT_EQ(StringFunctions::findMainDomain(u"HTTP://example.com"), u"http");
    EXPECT_EQ(StringFunctions::findMainDomain(u"http://"), u"http");
    EXPECT_EQ(StringFunctions::findMainDomain(u"/path"), u"");

    EXPECT_EQ(StringFunctions::findPortOfURL(u"http://example.com:8080/a"), 8080);
    EXPECT_EQ(StringFunctions::findPortOfURL(u"http://example.com:8080"), -1);
    // Port 0 is reported like a missing port, as -1.
    EXPECT_EQ(StringFunctions::findPortOfURL(u"http://example.com:0/"), -1);
    EXPECT_EQ(StringFunctions::findPortOfURL(u"http://example.com/a"), -1);
}
