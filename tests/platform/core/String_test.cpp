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

TEST(Strings, Helpers) {
    EXPECT_EQ(trim(u"\u00A0 x y \t\n"), u"x y");
    EXPECT_EQ(split(u"a,,b", u","), (std::vector<String>{u"a", u"", u"b"}));
    EXPECT_EQ(join({u"a", u"b"}, u"|"), u"a|b");
    EXPECT_EQ(replaceAll(u"a::b::c", u"::", u"."), u"a.b.c");
    EXPECT_EQ(toLower(u"AbC\u0410"), u"abc\u0410");
    EXPECT_TRUE(startsWith(u"http://x", u"http"));
    EXPECT_TRUE(endsWith(u"a.jpg", u".jpg"));
}
