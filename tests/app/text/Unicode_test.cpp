// The shaper on hand-made cases: letter forms, joining, the app's own direction rules,
// lam-alef, half spaces, marks, and the HTML rewriting.
#include "app/Unicode.h"

#include <gtest/gtest.h>

#include "app/UnicodeLaCorrector.h"
#include "tests/app/text/TextTestUtil.h"

using platform::String;
using texttest::hex;

namespace {

// Holds the shaper the tests feed with logical text, to compare the visual order that comes back.
// The direction and digit switches are static members of Unicode and outlive the fixture, so a
// test that changes one must put it back, or later tests would shape differently.
class ShaperTest : public ::testing::Test {
  protected:
    Unicode uni;
};

// logical is the text in reading order, visual the glyphs from left to right. For the first case
// the output starts with the isolated meem, then the joined lam-alef, then the initial seen, which
// a reader coming from the right meets first.
struct ShapeCase {
    const char* name;
    String logical;
    String visual;
};

TEST_F(ShaperTest, ShapesLinesIntoVisualOrder) {
    // Right-to-left text is reversed while left-to-right runs keep their inner order. In
    // 1398/05/12 the slash counts as right to left, so the three number runs change places but
    // keep their digits; in 2.5 the point belongs to the number and nothing moves. Letter forms
    // depend on the neighbours: the join passes through a vowel mark, but a half space, a not sign
    // or a hamza above cuts it.
    const ShapeCase cases[] = {
        {"word with lam-alef", u"\u0633\u0644\u0627\u0645", u"\uFEE1\uFEFC\uFEB3"},
        {"two words, farsi yeh medial", u"\u0633\u0644\u0627\u0645 \u062F\u0646\u06CC\u0627",
         u"\uFE8E\uFEF4\uFEE7\uFEA9 \uFEE1\uFEFC\uFEB3"},
        {"number run keeps its order between words", u"\u0646\u0633\u062E\u0647 2.5 \u062C\u062F\u06CC\u062F",
         u"\uFEAA\uFBFE\uFEAA\uFE9F 2.5 \uFEEA\uFEA8\uFEB4\uFEE7"},
        {"brackets mirrored and swapped", u"(\u0627\u0644\u0641)", u"(\uFED2\uFEDF\uFE8D)"},
        {"date runs change places", u"1398/05/12", u"12/05/1398"},
        {"lone persian digit becomes ascii", u"\u0635\u06F5\u0635", u"\uFEB95\uFEB9"},
        {"spaced persian digit stays", u"\u0635 \u06F5 \u0635", u"\uFEB9 \u06F5 \uFEB9"},
        {"two persian digits stay", u"\u0635\u06F1\u06F2\u0635", u"\uFEB9\u06F1\u06F2\uFEB9"},
        {"arabic-indic lone digit", u"\u0635\u0663\u0635", u"\uFEB93\uFEB9"},
        {"lone percent sign", u"\u0635\u066A\u0635", u"\uFEB9%\uFEB9"},
        {"half space breaks joining, no glyph", u"\u06A9\u062A\u0627\u0628\u200C\u0647\u0627",
         u"\uFE8E\uFEEB\uFE8F\uFE8E\uFE98\uFB90"},
        {"not sign acts as half space", u"\u0628\u00AC\u0628", u"\uFE8F\uFE8F"},
        {"latin word, comma, persian word", u"Hello, \u062F\u0646\u06CC\u0627",
         u"\uFE8E\uFEF4\uFEE7\uFEA9 \u060CHello"},
        {"mark before its letter", u"\u0628\u064E", u"\u064E\uFE8F"},
        {"mark is transparent to joining", u"\u0628\u064E\u0628", u"\uFE90\u064E\uFE91"},
        {"dammatan private glyph", u"\u0628\u064C", u"\uE824\uFE8F"},
        {"alef then lam is no pair", u"\u0627\u0644\u0644\u0647", u"\uFEEA\uFEE0\uFEDF\uFE8D"},
        {"alef maddah merged before shaping", u"\u0627\u0653\u0628", u"\uFE8F\uFE81"},
        {"lam alef madda", u"\u0628\u0644\u0622", u"\uFEF6\uFE91"},
        {"initial lam hamza alef", u"\u0644\u0623", u"\uFEF7"},
        {"mark between lam and alef blocks ligature", u"\u0644\u064E\u0627", u"\uFE8E\u064E\uFEDF"},
        {"hamza above is not transparent", u"\u0628\u0654\u0628", u"\uFE8F\u0654\uFE8F"},
        {"teh marbuta joins forward with heh forms", u"\u0629\u0628", u"\uFE90\uFEEB"},
        {"tatweel joins both sides", u"\u0628\u0640\u0628", u"\uFE90\u0640\uFE91"},
        {"heh isolated is the letter", u"\u0647", u"\u0647"},
        {"kaf shown with keheh forms", u"\u0643\u0643\u0643", u"\uFB8F\uFB91\uFB90"},
        {"yeh with hamza isolated is hamza", u"\u0626", u"\u0621"},
        {"guillemets mirrored", u"\u00AB\u0628\u00BB", u"\u00AB\uFE8F\u00BB"},
        {"question mark", u"\u0628\u061F", u"\u061F\uFE8F"},
        {"typographic quotes are not mirrored", u"\u201C\u0628\u201D", u"\u201D\uFE8F\u201C"},
        {"colon and hyphen are right to left", u"a:b-c", u"c-b:a"},
        {"latin only unchanged", u"Hello World 123", u"Hello World 123"},
        {"no-break spaces removed", u"a\u00A0b", u"ab"},
        {"hebrew is right to left", u"\u05D0\u05D1", u"\u05D1\u05D0"},
        {"surrogate pair kept whole", u"\u0628 \U0001F600", u"\U0001F600 \uFE8F"},
        {"empty", u"", u""},
    };
    for (const auto& c : cases) {
        const String got = uni.toUnicode(c.logical);
        // Code points are printed in hex because a terminal may reorder or join the glyphs and
        // hide the difference.
        EXPECT_EQ(got, c.visual) << c.name << ": got " << hex(got) << ", want " << hex(c.visual);
    }
}

TEST_F(ShaperTest, LongRunsOfMarksAndFloatingCharacters) {
    // Hostile input: one letter pair around a very long run of marks still joins through it.
    const String marks(200000, u'\u064E');
    // The second beh takes its final form and, after the reversal, comes first; the first beh
    // takes its initial form and comes last.
    const String got = uni.toUnicode(u"\u0628" + marks + u"\u0628");
    // No mark is dropped or merged. A failure here leaves the test early, which is harmless to the
    // others because the static switch below is not yet set.
    ASSERT_EQ(got.size(), marks.size() + 2);
    EXPECT_EQ(got.front(), u'\uFE90');
    EXPECT_EQ(got.back(), u'\uFE91');
    Unicode::smartTextAlign = true;
    Unicode context;
    // The dashes take the direction of the a behind them, so dashes and a form one left-to-right
    // run that lands to the left of the isolated beh.
    const String dashes = context.toUnicode(u"\u0628" + String(200000, u'-') + u"a");
    Unicode::smartTextAlign = false;
    EXPECT_EQ(dashes, String(200000, u'-') + u"a\uFE8F");
}

TEST_F(ShaperTest, JoiningTypesAndFormLookup) {
    struct {
        char16_t c;
        // Joining type: 0 joins nothing, 1 joins the letter before it, 3 joins both sides, 4 is a
        // mark the join passes through. The values are the app's own: teh marbuta is 3, although
        // Unicode lets it join on one side only.
        int type;
    } const types[] = {
        {u'\u0627', 1}, {u'\u0628', 3}, {u'\u0629', 3}, {u'\u0640', 3}, {u'\u064E', 4},
        {u'\u064C', 4}, {u'\u06C0', 1}, {u'\u0621', 0}, {u'a', 0},      {u'\u0654', 0},
        {u'\u06F5', 0}, {u',', 0},      {u'\u200C', 0}, {u'\u06CC', 3}, {u'\u0698', 1},
    };
    for (const auto& t : types) EXPECT_EQ(uni.QVDfindeType(t.c), t.type) << hex(String(1, t.c));

    // Without a form number a lone digit or percent sign becomes its ASCII twin. The text is
    // matched as one key, so two digits find no entry and come back unchanged.
    EXPECT_EQ(uni.QVDbekesh(u"\u06F5"), u"5");
    EXPECT_EQ(uni.QVDbekesh(u"\u06F1\u06F2"), u"\u06F1\u06F2");
    EXPECT_EQ(uni.QVDbekesh(u"\u066A"), u"%");
    EXPECT_EQ(uni.QVDbekesh(u"ab"), u"ab");
    EXPECT_EQ(uni.QVDbekesh(u",", 0), u"\u060C");
    EXPECT_EQ(uni.QVDbekesh(u"\u0640", 3), u"\u0640");
    EXPECT_EQ(uni.QVDbekesh(u"\u064C", 2), u"\uE824");
    // The second argument picks the shape: 0 isolated, 1 final, 2 initial, 3 medial.
    EXPECT_EQ(uni.QVDbekesh(u"\u0628", 0), u"\uFE8F");
    EXPECT_EQ(uni.QVDbekesh(u"\u0628", 1), u"\uFE90");
    EXPECT_EQ(uni.QVDbekesh(u"\u0628", 2), u"\uFE91");
    EXPECT_EQ(uni.QVDbekesh(u"\u0628", 3), u"\uFE92");
    EXPECT_EQ(uni.QVDbekesh(u"(", 2), u")");
    EXPECT_EQ(uni.QVDbekesh(u"x", 2), u"x");
    EXPECT_EQ(uni.QVDbekesh(u"", 1), u"");
}

TEST_F(ShaperTest, TableSizeFollowsDigitFlag) {
    // The digit flag accounts for 20 keys, 84 against 64, and U+06F5 is among them.
    EXPECT_EQ(uni.QVDlistChr.size(), 84u);
    Unicode noDigits(false);
    EXPECT_EQ(noDigits.QVDlistChr.size(), 64u);
    EXPECT_FALSE(noDigits.QVDlistChr.find(u"\u06F5").has_value());
    EXPECT_FALSE(uni.QVDlistChr.find(u"\u0628\u0628").has_value());
    // Without digit keys a lone Persian digit stays as it is.
    EXPECT_EQ(noDigits.toUnicode(u"\u0635\u06F5\u0635"), u"\uFEB9\u06F5\uFEB9");
}

TEST_F(ShaperTest, StyleJoinsAcrossTheEnds) {
    // The second argument tells how the line meets the text around it: 1 joins its start to what
    // came before, 2 its end to what follows, 3 both. A single beh is first and last letter at
    // once, so it shows each effect.
    EXPECT_EQ(uni.toUnicode(u"\u0628", 1), u"\uFE90");
    EXPECT_EQ(uni.toUnicode(u"\u0628", 2), u"\uFE91");
    EXPECT_EQ(uni.toUnicode(u"\u0628", 3), u"\uFE92");
    EXPECT_EQ(uni.toUnicode(u"\u0627", 2), u"\uFE8D");  // alef never joins forwards
}

// The input is already shaped and in visual order, so the alef stands before its lam. An initial
// lam gives the isolated ligature; a medial lam, itself joined to the letter before it, gives the
// final one, as U+FE8E U+FEE0 becomes U+FEFC. Reordering the steps would change which pairs split
// by a no-break space still merge.
TEST(LaCorrection, PairsInTheirOrder) {
    struct {
        String in, out;
    } const cases[] = {
        {u"\uFE8E\uFEDF", u"\uFEFB"},
        {u"\uFE8E\uFEE0", u"\uFEFC"},
        {u"\uFE84\uFEE0", u"\uFEF8"},
        {u"\uFE88\uFEE0", u"\uFEFA"},
        {u"\uFE82\uFEE0", u"\uFEF6"},
        {u"\uFE84\uFEDF", u"\uFEF7"},
        {u"\uFE82\uFEDF", u"\uFEF5"},
        {u"\uFE88\uFEDF", u"\uFEF9"},
        // the no-break space goes before the medial pairs but after the isolated plain pair
        {u"\uFE8E\u00A0\uFEE0", u"\uFEFC"},
        {u"\uFE8E\u00A0\uFEDF", u"\uFE8E\uFEDF"},
        {u"\uFE84\u00A0\uFEDF", u"\uFEF7"},
        {u"\uFE8E\uFEDF\uFEDF", u"\uFEFB\uFEDF"},
        {u"\u00A0\u00A0", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnicodeLaCorrector::laCorrection(c.in), c.out) << hex(c.in) << " -> " << hex(c.out);
}

TEST(TextNormalisation, DigitsLettersAndEnters) {
    EXPECT_EQ(Unicode::farsiCorrection(u"\u0627\u0653\u06CC"), u"\u0622\u064A");
    EXPECT_EQ(Unicode::NumberChange(u"a0189"), u"a\u06F0\u06F1\u06F8\u06F9");
    EXPECT_EQ(Unicode::numCorrection(u"\u06F1\u0662x"), u"12x");
    // Line ends are unified to a line feed, with CR LF counting as one, and longer runs shrink to
    // two, so one blank line can remain.
    EXPECT_EQ(Unicode::entersCorrection(u"a\n\n\nb"), u"a\n\nb");
    EXPECT_EQ(Unicode::entersCorrection(u"a\r\nb"), u"a\nb");
    EXPECT_EQ(Unicode::entersCorrection(u"a\n\n\n\nb\rc"), u"a\n\nb\nc");
    // Lists the indexes of the spaces but leaves out one at index 0: here they stand at 0, 2 and
    // 4.
    EXPECT_EQ(Unicode::getChars(u" a b c"), (std::vector<int32_t>{2, 4}));
    // The list stops at 101 entries, however many spaces follow.
    EXPECT_EQ(Unicode::getChars(String(300, u' ')).size(), 101u);
}

TEST_F(ShaperTest, PersianDigitsSwitchAndRevert) {
    Unicode::convertToArabicNumber = true;
    // The space and the digits move as one left-to-right run, so the space ends up at the far left
    // and 12 keeps its digit order.
    const String got = uni.toUnicode(u"\u0635 12");
    Unicode::convertToArabicNumber = false;
    EXPECT_EQ(got, u" \u06F1\u06F2\uFEB9");
    // The inverse gives back logical letters (runs come out reversed too).
    EXPECT_EQ(uni.revertConvert(uni.toUnicode(u"\u0633\u0628\u062F")), u"\u0633\u0628\u062F");
    EXPECT_EQ(uni.revertConvert(u"\uFBFE"), u"\u06CC");
    // Each side of the carriage return is reversed on its own, and the two lines keep their order.
    EXPECT_EQ(uni.revertConvert(u"ab\rcd"), u"ba\rdc");
}

TEST(ShaperSwitches, ForcedLatinBracketsAndContextMode) {
    // Brackets forced left to right are mirrored only when neither neighbour is left to right.
    {
        // Set before the shaper is made, because a shaper keeps the direction a character had when
        // it first met it.
        Unicode::forceToEnglish = u"()";
        Unicode uni;
        EXPECT_EQ(uni.toUnicode(u"\u0628(\u0628)"), u")\uFE8F(\uFE8F")
            << hex(uni.toUnicode(u"\u0628(\u0628)"));
        EXPECT_EQ(uni.toUnicode(u"x(y)"), u"x(y)");
        Unicode::forceToEnglish.clear();
    }
    // A letter added to the always-left-to-right set stays bare and joins nothing.
    {
        Unicode::adad += u"\u0628";
        Unicode uni;
        // A left-to-right beh cuts the word in three, so both seens take the isolated form U+FEB1.
        const String got = uni.toUnicode(u"\u0633\u0628\u0633");
        // Restored from the constant because the set was extended in place.
        Unicode::adad = String(Unicode::kAdad);
        EXPECT_EQ(got, u"\uFEB1\u0628\uFEB1") << hex(got);
    }
    // In context mode a floating character takes the direction of what follows it.
    {
        Unicode::smartTextAlign = true;
        Unicode uni;
        // Space and hyphen look ahead to the a and stay in order with it, to the left of beh. In
        // the next check they look ahead to beh and are reversed with it.
        EXPECT_EQ(uni.toUnicode(u"\u0628 -a"), u" -a\uFE8F");
        EXPECT_EQ(uni.toUnicode(u"a -\u0628"), u"\uFE8F-a ");
        Unicode::smartTextAlign = false;
    }
}

TEST(ShaperMemo, DirectionSwitchesDoNotTouchMemoisedCharacters) {
    Unicode uni;
    EXPECT_EQ(uni.toUnicode(u"a:b"), u"b:a");
    Unicode::forceToEnglish = u":";
    // uni met the colon in its first call, so the new setting does not reach it and the text is
    // still turned around. Code that changes a switch must build a new Unicode for the change to
    // count on characters already seen.
    const String after = uni.toUnicode(u"a:b");
    Unicode fresh;
    const String freshResult = fresh.toUnicode(u"a:b");
    Unicode::forceToEnglish.clear();
    EXPECT_EQ(after, u"b:a");
    EXPECT_EQ(freshResult, u"a:b");
}

// ---------------------------------------------------------------- HTML

TEST(HtmlCorrect, RewritesServerTags) {
    struct {
        const char* name;
        String in;
        int32_t color;
        // When set, a closing p becomes a line feed and the opening tag stays; when clear, both
        // are removed.
        bool pEnter;
        // Base size from which named sizes are counted: with 20, strong and x-large give 25 and
        // small gives 18. The result stops at 1, as xx-small on a base of 8 shows, and fractions
        // survive.
        double size;
        String out;
    } const cases[] = {
        {"div br p removed", u"<div class=\"x\">a<br/>b<BR>c<p>d</p></DIV>", -1, false, 20, u"a\nb\ncd"},
        {"p closing to enter", u"<p>a</p><P align=\"x\">b</P>", -1, true, 20, u"<p>a\n<P align=\"x\">b\n"},
        {"strong", u"<strong>a</STRONG>", -1, false, 20, u"<FONT SIZE=\"25\">a</FONT>"},
        {"strong fractional base", u"<Strong>a</strong>", -1, false, 17.5, u"<FONT SIZE=\"22.5\">a</FONT>"},
        {"xx-small floor", u"<span style=\"font-size:xx-small\">a</span>", -1, false, 8,
         u"<FONT SIZE=\"1\">a</FONT>"},
        {"sizes", u"<span style=\"font-size:small;\">a</span><span style=\"font-size:x-large\">b</span>", -1,
         false, 20, u"<FONT SIZE=\"18\">a</FONT><FONT SIZE=\"25\">b</FONT>"},
        {"colour span", u"<span style=\"color:#ff0000;\">a</span>", -1, false, 20,
         u"<FONT COLOR=\"#ff0000\">a</FONT>"},
        {"other span", u"<span class=\"q\">a</span>", -1, false, 20, u"<FONT>a</FONT>"},
        {"link with colour", u"<a href=\"u\">x</a>", 255, false, 20,
         u"<FONT COLOR=\"#ff\"><A href=\"u\">x</A></FONT>"},
        {"link without colour", u"<a href=\"u\">x</A>", -1, false, 20, u"<A href=\"u\">x</A>"},
        {"upper-case A opening left alone", u"<A href=\"u\">x</a>", 0x1000, false, 20,
         u"<A href=\"u\">x</A></FONT>"},
        {"unclosed tag untouched", u"a <div", -1, false, 20, u"a <div"},
        {"unclosed after closed", u"<div>a<div b<br", -1, false, 20, u"a<div b<br"},
    };
    for (const auto& c : cases) {
        const String got = Unicode::htmlCorrect(c.in, c.color, c.pEnter, c.size);
        // Compared as UTF-8 so that a failure prints readable markup.
        EXPECT_EQ(platform::toUtf8(got), platform::toUtf8(c.out)) << c.name;
    }
}

TEST_F(ShaperTest, HtmlUnicodeReversesElementsAsBlocks) {
    const String a = u"\u0633\u0644\u0627\u0645", b = u"\u062F\u0646\u06CC\u0627", c = u"\u0628\u0628";
    // Each stretch of text between tags is shaped by itself, so the expected values are assembled
    // from separately shaped pieces; shaping across a tag could join its neighbours.
    const String sa = uni.toUnicode(a), sb = uni.toUnicode(b), sc = uni.toUnicode(c);
    struct {
        const char* name;
        // The pieces are reversed, yet a tag pair still opens before it closes around the same
        // text: a, bold b, c comes out as c, bold b, a.
        String in, out;
    } const cases[] = {
        {"bold in the middle", a + u"<b>" + b + u"</b>" + c, sc + u"<b>" + sb + u"</b>" + sa},
        {"nested", a + u"<i>" + b + u"<b>" + c + u"</b></i>", u"<i><b>" + sc + u"</b>" + sb + u"</i>" + sa},
        {"no tags", a + u" " + b, uni.toUnicode(a + u" " + b)},
        {"leading closing tag stays logical", u"</b>" + a + u"<strong>x</strong>",
         u"</b>" + a + u"<FONT SIZE=\"25\">x</FONT>"},
        {"image takes the bold opening's place", u"<b>" + a + u"<img src=\"i\">" + b + u"</b>",
         u"<img src=\"i\">" + sb + u"</b>" + sa},
        {"unclosed opening dropped", a + u"<b>" + b, sb + sa},
        {"no joining across tags", u"\u0628<b>\u0628</b>", u"<b>\uFE8F</b>\uFE8F"},
        {"server tags rewritten first", a + u"<br/>" + b, sb + u"\n" + sa},
    };
    for (const auto& k : cases) {
        const String got = uni.HTMLUnicode(k.in);
        EXPECT_EQ(got, k.out) << k.name << ": got " << hex(got);
    }
}

TEST(HtmlAttributes, GetSetAndTagName) {
    const String m =
        u"<P ALIGN=\"left\"><FONT FACE=\"Nazli\" SIZE=\"12\" COLOR=\"#00ff00\" "
        u"LETTERSPACING=\"0\">x</FONT></P>";
    // The flags choose the attribute by position: colour, then size, then alignment. Values come
    // back in upper case, and with no flag set the result is empty.
    EXPECT_EQ(Unicode::getPorp(m, true), u"#00FF00");
    EXPECT_EQ(Unicode::getPorp(m, false, true), u"12");
    EXPECT_EQ(Unicode::getPorp(m, false, false, true), u"LEFT");
    EXPECT_EQ(Unicode::getPorp(m, false, false, false, true), u"");
    EXPECT_EQ(Unicode::getPorp(m, false), u"");
    const String two = u"<P ALIGN=\"LEFT\">a</P><P ALIGN=\"RIGHT\">b</P>";
    // The flags follow the new value in the same order as in getPorp, and both paragraphs are
    // changed, not just the first.
    EXPECT_EQ(Unicode::setPorp(two, u"CENTER", false, false, true),
              u"<P ALIGN=\"CENTER\">a</P><P ALIGN=\"CENTER\">b</P>");
    EXPECT_EQ(Unicode::TagName(u"<FONT SIZE=\"2\">"), u"FONT");
    EXPECT_EQ(Unicode::TagName(u"</FONT>"), u"FONT");
    EXPECT_EQ(Unicode::TagName(u"<br>"), u"br");
}

}  // namespace
