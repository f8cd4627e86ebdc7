/*
 * Pins down the exact results of the static text helpers, from script detection, blank removal and
 * shortening to markup, tolerant search, JSON repair, ordering and number printing. The tests
 * share no state, so they can run in any order. Null text goes in as a const String* and must give
 * a plain result, such as false or an empty string, rather than a failure. Many expectations sit
 * right at a limit, so a change of one in a comparison shows up here.
 */
#include "app/com/dravixapp/StringFunctions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/Trace.h"

using com::dravixapp::StringFunctions;
using platform::String;
using SP = StringFunctions::SearchPoint;

namespace {

TEST(StringFunctions, IsPersian) {
    // The curly double quotes are above 1000 and count as Persian, while the curly apostrophe of
    // the next line is an exception.
    EXPECT_TRUE(StringFunctions::isPersian(u"say \u201Chi\u201D"));
    EXPECT_FALSE(StringFunctions::isPersian(u"it\u2019s"));
    EXPECT_FALSE(StringFunctions::isPersian(static_cast<const String*>(nullptr)));
    EXPECT_FALSE(StringFunctions::isPersian(u"caf\u00E9"));
    EXPECT_TRUE(StringFunctions::isPersian(u"\u03E9"));  // anything above 1000 counts
    EXPECT_FALSE(StringFunctions::isPersian(u"\u03E8"));
    String late(200, u'a');
    late += u"\u0628";
    // By default only the first 200 code units are looked at: a letter at index 200 is missed, one
    // at 199 is found.
    EXPECT_FALSE(StringFunctions::isPersian(late));
    late[199] = u'\u0628';
    EXPECT_TRUE(StringFunctions::isPersian(late));
    // The second argument is the number of units to look at, so 3 stops just before the beh at
    // index 3.
    EXPECT_FALSE(StringFunctions::isPersian(u"abc\u0628", 3));
    EXPECT_TRUE(StringFunctions::isPersian(u"abc\u0628", 4));
    EXPECT_TRUE(StringFunctions::isPersian(String(300, u'a') + u"\u0628", 400));
}

TEST(StringFunctions, ClearingBlanks) {
    EXPECT_EQ(StringFunctions::clearSpacesAndTabs(static_cast<const String*>(nullptr)), u"");
    // The no-break space stays here, although trim() takes it off the ends.
    EXPECT_EQ(StringFunctions::clearSpacesAndTabs(u" a\tb\r\nc\u00A0d "), u"abc\u00A0d");
    EXPECT_EQ(StringFunctions::clearSpacesAndTabsAndArrows(u"<uses-permission a=\"b\" />"),
              u"uses-permissiona=\"b\"/");
    // A run of blanks and tabs becomes one blank, but a single tab between words stays a tab.
    EXPECT_EQ(StringFunctions::clearExtraSpaces(u"  a   b\tc \t d "), u"a b\tc d");
    EXPECT_EQ(StringFunctions::trim(u" \u00A0 a b \n"), u"a b");
    // Null gives an empty optional, which a caller can tell from a text that was trimmed to
    // nothing.
    EXPECT_FALSE(StringFunctions::trim(static_cast<const String*>(nullptr)).has_value());
    EXPECT_TRUE(StringFunctions::isNullOrEmpty(static_cast<const String*>(nullptr)));
    EXPECT_TRUE(StringFunctions::isNullOrEmpty(u""));
    // Text of blanks alone counts as empty here.
    EXPECT_FALSE(StringFunctions::isNotEmptyString(u" \t\n"));
    EXPECT_TRUE(StringFunctions::isNotEmptyString(u" x "));
}

// Text longer than len is cut at the first blank from index len - 3 on, which leaves room for the
// dots; without such a blank it is cut at that index. For 10 the search starts at 7: "abcdefg hij"
// has its blank there, and "abcdefghijklmnop qr" runs on to 16, so the result can be longer than
// len. A length of 2 starts at 0 and leaves only the dots. Text of exactly len stays whole.
TEST(StringFunctions, ShortKeepsWholeWords) {
    struct {
        String in;
        int len;
        String out;
    } const cases[] = {
        {u"abcdefg hij", 10, u"abcdefg..."},
        {u"abcdefghijklmnop qr", 10, u"abcdefghijklmnop..."},
        {u"abcdefghijkl", 10, u"abcdefg..."},
        {u"abcdefg hi", 10, u"abcdefg hi"},
        {u"abc", 10, u"abc"},
        {u"abcdef", 2, u"..."},
        {u"ab cdef", 4, u"ab..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringFunctions::short_(c.in, c.len), c.out) << platform::toUtf8(c.in);
    EXPECT_EQ(StringFunctions::short_(static_cast<const String*>(nullptr)), u"");
    // The three line breaks after "a" give two separators, and the single one before "c" gives
    // one.
    EXPECT_EQ(StringFunctions::short_(u"a\r\n\n\nb\nc", 20, u" | "), u"a |  | b | c");
}

TEST(StringFunctions, HtmlHelpers) {
    EXPECT_EQ(StringFunctions::makeHTMLWithSize(u"x", 14), u"<FONT SIZE=\"14\">x</FONT>");
    EXPECT_EQ(StringFunctions::htmlCorrect(u"<strong>a</strong>", -1, false, 10),
              u"<FONT SIZE=\"15\">a</FONT>");
    // A tag may run over a line break, and a "<" that no ">" follows is kept as text.
    EXPECT_EQ(StringFunctions::removeHTML(u"<p class=\"a\nb\">x</p> 1 < 2"), u"x 1 < 2");
    EXPECT_EQ(StringFunctions::clearHTMLTags(static_cast<const String*>(nullptr)), u"");
    EXPECT_EQ(StringFunctions::removeHTML(u"a<b>c<d<e"), u"ac<d<e");
    // Entities are decoded once, so "&amp;lt;" stops at "&lt;" and does not turn into a bracket. A
    // doubly encoded quote comes out with a backslash before it, and "&zwnj;" becomes a blank.
    EXPECT_EQ(StringFunctions::htmlCharacterEncoder(
                  u"&laquo;a&raquo;&nbsp;&lt;b&gt; &amp;lt; &amp;quot; &euro;&zwnj;"),
              u"\u00ABa\u00BB <b> &lt; \\\" \u20AC ");
}

TEST(StringFunctions, SearchPlainAndTolerant) {
    // Each result is a start and an end one past the match. The plain search moves on by one unit,
    // so matches may overlap.
    EXPECT_EQ(StringFunctions::search(u"aaa", u"aa"), (std::vector<SP>{{0, 2}, {1, 3}}));
    // With false as the third argument the search stops at the first match.
    EXPECT_EQ(StringFunctions::search(u"aaa", u"aa", false), (std::vector<SP>{{0, 2}}));
    // Blank or empty search words find nothing; an empty one would otherwise match at every
    // position.
    EXPECT_TRUE(StringFunctions::search(u" ", u" ").empty());
    EXPECT_TRUE(StringFunctions::search(u"abc", u"").empty());
    // Persian digits find the same number in any digit family; ASCII digits only ASCII.
    const String text = u"x 12 \u06F1\u06F2 \u0661\u0662";
    EXPECT_EQ(StringFunctions::search(text, u"\u06F1\u06F2", true, true),
              (std::vector<SP>{{2, 4}, {5, 7}, {8, 10}}));
    // The same text has three such numbers, but an ASCII search word finds only the first.
    EXPECT_EQ(StringFunctions::search(text, u"12", true, true), (std::vector<SP>{{2, 4}}));
    // Yeh and kaf variants and marks between letters.
    EXPECT_EQ(
        StringFunctions::search(u"\u0643\u064E\u062A\u0627\u0628", u"\u06A9\u062A\u0627\u0628", true, true),
        (std::vector<SP>{{0, 5}}));
    // With arabic2 the letters waw, alef, lam, yeh may stand between the word's letters.
    EXPECT_TRUE(StringFunctions::search(u"\u0628\u0627\u062A", u"\u0628\u062A", true, true).empty());
    // The alef between beh and teh is skipped but belongs to the range, so the match is 3 long.
    EXPECT_EQ(StringFunctions::search(u"\u0628\u0627\u062A", u"\u0628\u062A", true, true, true),
              (std::vector<SP>{{0, 3}}));
    // A gap letter that is also the next letter of the word is tried both ways.
    EXPECT_EQ(StringFunctions::search(u"\u0628\u0627", u"\u0628\u0627", true, true, true),
              (std::vector<SP>{{0, 2}}));
    // Words of repeated gap letters in a long text without a match: the search ends.
    const String alefs(600, u'\u0627');
    // Each alef can be a letter of the word or a gap, so trying every split over 600 of them would
    // take far too long.
    EXPECT_TRUE(StringFunctions::search(alefs, String(12, u'\u0627') + u"\u0628", true, true, true).empty());
    // The match starts at the first alef and the surplus ones count as gaps, so it covers 600 + 1
    // units.
    EXPECT_EQ(
        StringFunctions::search(alefs + u"\u0628", String(12, u'\u0627') + u"\u0628", false, true, true),
        (std::vector<SP>{{0, 601}}));
    // Tolerant matches do not overlap.
    EXPECT_EQ(StringFunctions::search(u"\u0628\u0628\u0628", u"\u0628\u0628", true, true),
              (std::vector<SP>{{0, 2}}));
}

TEST(StringFunctions, JsonHelpers) {
    // Quotes inside a value get a backslash; those that open and close keys and values stay as
    // they are.
    EXPECT_EQ(StringFunctions::clearDoubleQuartmarksOnJSON(u"{\"a\":\"say \"hi\" now\",\"b\":\"x\"}"),
              u"{\"a\":\"say \\\"hi\\\" now\",\"b\":\"x\"}");
    EXPECT_EQ(StringFunctions::clearDoubleQuartmarksOnJSON(u"{\"a\":\"ok\"}"), u"{\"a\":\"ok\"}");
    // Quotes that are already escaped must not be escaped twice.
    EXPECT_EQ(StringFunctions::clearDoubleQuartmarksOnJSON(u"{\"a\":\"\\\"q\\\"\"}"),
              u"{\"a\":\"\\\"q\\\"\"}");
    // Line feeds and carriage returns get a blank before their escape, a tab does not.
    EXPECT_EQ(StringFunctions::jsonCorrector(u"a\nb\rc\td"), u"a \\nb \\rc\\td");
    // Exactly four hex digits after a "u" of either case are replaced, so the "b" behind 0627
    // stays. The backslash is kept, and groups with a wrong digit or too few digits are left
    // alone.
    EXPECT_EQ(StringFunctions::utfToUnicode(u"\\u0627b U0628 u00zz u12"), u"\\\u0627b \u0628 u00zz u12");
}

TEST(StringFunctions, PersianOrder) {
    // Hah comes just before khah in the alphabet, so the first letters decide.
    EXPECT_EQ(StringFunctions::compairFarsiString(u"\u062D\u0633\u0646", u"\u062E\u0627\u0646\u0647"), -1);
    EXPECT_EQ(StringFunctions::compairFarsiString(u"\u0628\u0627\u0628", u"\u0628\u0633\u06CC"), 0);
    // By code units as well as by alphabet yeh comes after alef.
    EXPECT_EQ(StringFunctions::compairFarsiString(u"\u06CC", u"\u0627"), 1);
    EXPECT_EQ(StringFunctions::compairFarsiString(u"\u06A9", u"\u06AF"), -1);  // keheh sorts as kaf
    EXPECT_EQ(StringFunctions::compairFarsiString(u"", u"a"), -1);
    EXPECT_EQ(StringFunctions::compairFarsiString(static_cast<const String*>(nullptr), nullptr), 0);
    EXPECT_EQ(StringFunctions::compairFarsiString(u"B", u"a"), 1);  // lower-cased, then by code units
    // Digits sort before Persian letters.
    EXPECT_EQ(StringFunctions::compairFarsiString(u"1", u"\u0628"), -1);
}

TEST(StringFunctions, NumbersAndSizes) {
    platform::TraceCapture log;
    // The number goes together with the hyphen, but the blank after it stays.
    EXPECT_EQ(StringFunctions::removeNumberFromBegining(u"12 - Title"), u" Title");
    // What stands before the hyphen is not a number, so the text is returned whole.
    EXPECT_EQ(StringFunctions::removeNumberFromBegining(u"No-Title"), u"No-Title");
    EXPECT_TRUE(log.contains("removeNumberFromBegining"));
    EXPECT_EQ(StringFunctions::removeNumberFromBegining(u"Title"), u"Title");

    EXPECT_EQ(StringFunctions::currancyPrint(platform::Value(1000)), u"1,000");
    EXPECT_EQ(StringFunctions::currancyPrint(platform::Value(999)), u"999");
    // Only the whole part is grouped in threes; the digits after the point stay together.
    EXPECT_EQ(StringFunctions::currancyPrint(platform::Value(1234567.891)), u"1,234,567.891");
    EXPECT_EQ(StringFunctions::currancyPrint(platform::Value(-123)), u"-,123");
    // Text after a second point is dropped.
    EXPECT_EQ(StringFunctions::currancyPrint(platform::Value(u"1.2.3")), u"1.2");

    EXPECT_EQ(StringFunctions::returnLasNumberPartInInteger(u"item42"), 42u);
    EXPECT_EQ(StringFunctions::returnLasNumberPartInInteger(u"item"), 0u);
    // 4294967297 is 2^32 + 1, which wraps round to 1 in 32 bits.
    EXPECT_EQ(StringFunctions::returnLasNumberPartInInteger(u"x4294967297"), 1u);

    // Units go by 1000, not 1024, and are rounded: 1.5 gives 2.
    EXPECT_EQ(StringFunctions::fileSizeInString(1500), u"2 K");
    EXPECT_EQ(StringFunctions::fileSizeInString(999), u"999 B");
    // The unit is chosen before rounding: 999999 is still below a million, so 999.999 K is printed
    // as 1000 K.
    EXPECT_EQ(StringFunctions::fileSizeInString(999999), u"1000 K");
    EXPECT_EQ(StringFunctions::fileSizeInString(2500000), u"3 M");
    EXPECT_EQ(StringFunctions::fileSizeInString(7.2e9), u"7 G");
    // A size that is not a number gives no text at all.
    EXPECT_EQ(StringFunctions::fileSizeInString(std::nan("")), u"");
}

TEST(StringFunctions, ColoursRandomAndReserved) {
    EXPECT_EQ(StringFunctions::stringToColor(u""), 0x404040u);  // d = 0: grey
    // "a": 97 * 17.7589894 = 1722.62 -> 1722, d = 2: red (2 * 87789.15484848) mod 2752 + 64
    const uint32_t red = static_cast<uint32_t>(std::fmod(2 * 87789.15484848, 2752) + 64);
    // 2 * 55.156 = 110.31, which leaves 0.31 after the tens; with 64 added the cast drops the
    // fraction and gives 64.
    const uint32_t green = static_cast<uint32_t>(std::fmod(2 * 55.15641498, 10) + 64);
    // 2 * 99.389 = 198.78 leaves 8.78, so blue is 72.
    const uint32_t blue = static_cast<uint32_t>(std::fmod(2 * 99.3894516, 10) + 64);
    EXPECT_EQ(StringFunctions::stringToColor(u"a"), red * 65536 + green * 256 + blue);

    const String r = StringFunctions::randomString(64);
    EXPECT_EQ(r.size(), 64u);
    for (char16_t c : r) EXPECT_TRUE(std::isalnum(static_cast<int>(c))) << static_cast<int>(c);
    // Two strings of 64 random characters are practically certain to differ, so equal ones mean
    // that the generator starts afresh on each call.
    EXPECT_NE(r, StringFunctions::randomString(64));

    // One replacement per character, so the colon and the backslash after it give two underscores.
    // The dot is kept for the file extension.
    EXPECT_EQ(StringFunctions::removeReservedChar(u"C:\\Users\\a?b*.txt"), u"C__Users_a_b_.txt");
    EXPECT_EQ(StringFunctions::removeReservedChar(u"a|b<c>d\"e/f", u"-"), u"a-b-c-d-e-f");
}

TEST(StringFunctions, IsArabicCountsMarks) {
    // The marks at 1 and 2 both count, and two are enough for a text of four units.
    EXPECT_TRUE(StringFunctions::isArabic(u"\u0628\u064E\u064E\u0628"));
    EXPECT_FALSE(StringFunctions::isArabic(u"\u0628\u064E\u0628\u064E"));  // a mark at L - 1 is not counted
    // A mark at the very start counts, so there are two in three units.
    EXPECT_TRUE(StringFunctions::isArabic(u"\u064E\u064E\u0628"));
    EXPECT_FALSE(StringFunctions::isArabic(u"abcdefgh"));
}

}  // namespace
