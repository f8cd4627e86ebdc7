#include <gtest/gtest.h>

#include "platform/core/String.h"

using namespace platform;

TEST(Utf, RoundTripKeepsEveryScalarValue) {
    // ASCII, Persian, a BMP symbol and an astral character (a surrogate pair).
    std::string utf8 = "ab \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xE2\x82\xAC \xF0\x9F\x98\x80";
    String u16 = fromUtf8(utf8);
    EXPECT_EQ(u16, String(u"ab \u0633\u0644\u0627\u0645 \u20AC \U0001F600"));
    EXPECT_EQ(u16.size(), 3u + 4 + 1 + 1 + 1 + 2);
    EXPECT_EQ(toUtf8(u16), utf8);
}

TEST(Utf, LoneSurrogatesAndMalformedBytesBecomeReplacement) {
    String lone = u"a";
    lone.push_back(char16_t(0xD800));
    lone += u"b";
    lone.push_back(char16_t(0xDC00));
    EXPECT_EQ(toUtf8(lone),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");

    String reversedPair;
    reversedPair.push_back(char16_t(0xDE00));
    reversedPair.push_back(char16_t(0xD83D));
    EXPECT_EQ(toUtf8(reversedPair), "\xEF\xBF\xBD\xEF\xBF\xBD");

    EXPECT_EQ(fromUtf8("x\xFFy"), u"x\uFFFDy");
    String truncated = fromUtf8("\xE2\x82");  // one or more replacements, never raw bytes
    EXPECT_FALSE(truncated.empty());
    EXPECT_EQ(truncated.find_first_not_of(u'\uFFFD'), String::npos);
    EXPECT_EQ(fromUtf8("\xC0\xAF").find(u'/'), String::npos);  // overlong form is not a slash
}

// Ill-formed UTF-8 against the code units it must give: one U+FFFD per maximal subpart, and
// decoding goes on at the byte that broke the sequence (the Unicode standard's practice, as in
// its table 3-8). Encoded surrogates never come through as surrogates.
TEST(Utf, IllFormedBytesBecomeOneReplacementPerMaximalSubpart) {
    constexpr char16_t R = 0xFFFD;
    struct Case {
        std::string bytes;
        String want;
    };
    const Case cases[] = {
        {"\xED\xA5\xA5", {R, R, R}},                       // an encoded lone U+D965
        {"\xED\xA0\x80\xED\xB0\x80", {R, R, R, R, R, R}},  // an encoded surrogate pair
        {"\xED\x9F\xBF", u"\uD7FF"},                      // just below the surrogates
        {"\xEE\x80\x80", u"\uE000"},                      // just above them
        {"\xC0\xAF", {R, R}},                               // overlong "/"
        {"\xE0\x80\xAF", {R, R, R}},                       // overlong, three bytes
        {"\xE0\xA0\x80", u"\u0800"},
        {"\xF0\x8F\xBF\xBF", {R, R, R, R}},               // overlong, four bytes
        {"\xF0\x90\x80\x80", u"\U00010000"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"\xF4\x90\x80\x80", {R, R, R, R}},               // above U+10FFFF
        {"\xF5\x80", {R, R}},
        {"\xE2\x82", {R}},                                  // cut short: one for the subpart
        {"\xE2\x82x", {R, u'x'}},
        {"\xF0\x9F\x98", {R}},
        {"\xF0\x9F\x98\xF0\x9F\x98\x80", {R, 0xD83D, 0xDE00}},
        {"\x80\xBF", {R, R}},                               // continuation bytes alone
        {"\xC2", {R}},
        {"\xC2\xC2\xA9", {R, u'\u00A9'}},
        {"a\xFF" "b", {u'a', R, u'b'}},
        // The standard's own example: 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64.
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", {u'a', R, R, R, u'b', R, u'c', R, R, u'd'}},
    };
    for (const Case& c : cases) {
        String got = fromUtf8(c.bytes);
        EXPECT_EQ(got, c.want) << "bytes of length " << c.bytes.size() << " starting "
                               << std::hex << int(static_cast<unsigned char>(c.bytes[0]));
        // What was read writes back as it reads: ids and titles stay the same when exported.
        EXPECT_EQ(fromUtf8(toUtf8(got)), got);
    }
}

TEST(Strings, Helpers) {
    EXPECT_EQ(trim(u"\u00A0 x y \t\n"), u"x y");
    EXPECT_EQ(split(u"a,,b", u","), (std::vector<String>{u"a", u"", u"b"}));
    EXPECT_EQ(join({u"a", u"b"}, u"|"), u"a|b");
    EXPECT_EQ(replaceAll(u"a::b::c", u"::", u"."), u"a.b.c");
    EXPECT_EQ(toLower(u"AbC\u0410"), u"abc\u0410");
    EXPECT_TRUE(startsWith(u"http://x", u"http"));
    EXPECT_TRUE(endsWith(u"a.jpg", u".jpg"));
}
