// Measured line breaking and justification on the fixed-width test font: at size 20 every
// glyph and blank is 10 wide, so a field 105 wide (101 available) takes 10 characters a line.
#include "app/Unicode.h"

#include <gtest/gtest.h>

#include "app/com/dravixapp/StringFunctions.h"
#include "platform/core/Trace.h"
#include "tests/app/text/LayoutTestUtil.h"
#include "tests/app/text/TextTestUtil.h"

using platform::String;
using texttest::hex;
using texttest::linesOf;
using texttest::monoField;
using texttest::shape;
using texttest::word;
using texttest::words;

namespace {

const char16_t B = u'\u0628', T = u'\u062A', J = u'\u062C', H = u'\u062D';

class LayoutTest : public ::testing::Test {
  protected:
    // Visual form of the logical word number k (from 0) of words(count, letters).
    static String v(int k, int letters = 3) { return shape(word(texttest::kLetters[k % 12], letters)); }
    Unicode uni;
};

TEST_F(LayoutTest, BreaksAtBlanksAndJustifiesFullLines) {
    struct Case {
        const char* name;
        double width;
        String text;
        uint32_t maxLines;
        String want;
    } const cases[] = {
        {"fits: one line, not justified", 105, words(2, 3), 4294967295u, v(1) + u" " + v(0)},
        // "v2 v1" measures 81 (the blank before it counts, plus one): two blanks added.
        {"two lines: the first justified", 105, words(4, 3), 4294967295u,
         v(1) + u"   " + v(0) + u"\r" + v(3) + u" " + v(2)},
        // Four words measure 121 of 171: five blanks go to the gaps 0, 2, 2, 2, 1.
        {"blanks spread as the generator says", 175, words(4, 2) + u" " + word(u'\u0633', 6), 4294967295u,
         v(3, 2) + u"  " + v(2, 2) + u"  " + v(1, 2) + u"    " + v(0, 2) + u"\r" + shape(word(u'\u0633', 6))},
        {"line feed starts a paragraph", 205, word(B, 3) + u"\n" + word(T, 3), 4294967295u,
         v(0) + u"\r" + v(1)},
        {"two line feeds count as one", 205, word(B, 3) + u"\n\n" + word(T, 3), 4294967295u,
         v(0) + u"\r" + v(1)},
        {"three give one empty line", 205, word(B, 3) + u"\n\n\n" + word(T, 3), 4294967295u,
         v(0) + u"\r\r" + v(1)},
        {"CR LF is one line feed", 205, word(B, 3) + u"\r\n" + word(T, 3), 4294967295u, v(0) + u"\r" + v(1)},
        // The second line (80 wide, two blanks added) loses its logically last word to "...".
        {"limit 2 of five lines ends in dots", 105, words(10, 3), 2,
         v(1) + u"   " + v(0) + u"\r...  " + v(2)},
        {"limit 2 of three paragraphs: no dots", 205, word(B, 3) + u"\n" + word(T, 3) + u"\n" + word(J, 3), 2,
         v(0) + u"\r" + v(1)},
        {"limit 2: a two-line paragraph, then a long one", 105, words(4, 3) + u"\n" + words(10, 3, 4), 2,
         v(1) + u"   " + v(0) + u"\r" + v(3) + u" " + v(2)},
        {"limit 1 of two lines", 105, words(4, 3), 1, u"...  " + v(0)},
    };
    for (const auto& c : cases) {
        auto f = monoField(c.width, 300);
        ASSERT_TRUE(uni.HTMLfastUnicodeOnLines(*f, c.text, true, c.maxLines)) << c.name;
        EXPECT_EQ(f->text(), c.want) << c.name << ": got " << hex(f->text()) << "\nwant " << hex(c.want);
        EXPECT_FALSE(f->wordWrap()) << c.name;
    }
}

TEST_F(LayoutTest, WithoutJustificationLinesKeepTheirBlanks) {
    auto f = monoField(105, 300);
    ASSERT_TRUE(uni.fastUnicodeOnLines(*f, words(4, 3)));
    EXPECT_EQ(f->text(), v(1) + u" " + v(0) + u"\r" + v(3) + u" " + v(2));
    // A field that sizes itself (now 104 wide, to its text) is broken at the width it had,
    // not at the width of the blank that measures the font.
    auto sized = monoField(105, 300);
    sized->setText(String(10, u'a'));
    sized->setAutoSize(platform::TextFieldAutoSize::Left);
    ASSERT_EQ(sized->width(), 104);
    ASSERT_TRUE(uni.fastUnicodeOnLines(*sized, words(4, 3)));
    EXPECT_EQ(sized->text(), f->text());
    EXPECT_EQ(sized->autoSize(), platform::TextFieldAutoSize::Left);
}

TEST_F(LayoutTest, WordsWiderThanTheFieldAreCutAndNoLineOverflows) {
    // 25 glyphs in a field of 10: the glyph that does not fit opens the next line.
    const String longWord = word(B, 25);
    const String visual = shape(longWord);
    auto f = monoField(105, 300);
    ASSERT_TRUE(uni.HTMLfastUnicodeOnLines(*f, longWord));
    EXPECT_EQ(f->text(), visual.substr(15) + u"\r" + visual.substr(5, 10) + u"\r" + visual.substr(0, 5));
    for (int i = 0; i < f->numLines(); ++i) EXPECT_LE(f->getLineMetrics(i).width, 101) << "line " << i;

    // A glyph wider than the field still takes a line of its own.
    auto narrow = monoField(8, 300);
    ASSERT_TRUE(uni.HTMLfastUnicodeOnLines(*narrow, word(T, 3)));
    const String t = shape(word(T, 3));
    // The last cut falls on the first character: the rest, empty, is the last line.
    EXPECT_EQ(narrow->text(), t.substr(2, 1) + u"\r" + t.substr(1, 1) + u"\r" + t.substr(0, 1) + u"\r");
}

TEST_F(LayoutTest, TheScanCutsWhereItsStepsSay) {
    // After a cut the scan skips all but the last 15 characters of a line as long as the one
    // before. Small type (5 wide) then big type (10 wide) in a field of 201: the skip of the
    // second line overshoots. By one glyph, the line is cut inside the word there, though a
    // blank lay among the skipped characters; by two, a cut there would overflow, so the
    // line is measured in full and cut at the blank.
    const String big = u" " + word(H, 13) + u" " + word(T, 20) + u" " + word(J, 3);
    const String small35 = word(B, 5) + u" " + words(6, 4, 1);
    const String small36 = word(B, 6) + u" " + words(6, 4, 1);
    struct Range {
        size_t at, count;
    };
    struct Case {
        const char* name;
        double width;
        String small, text;       // markup before the big words, and the text after
        std::vector<Range> want;  // each line as a range of the unwrapped visual line
    } const cases[] = {
        {"overshoot by one: cut inside the word", 205, small35, big, {{39, 35}, {18, 20}, {0, 18}}},
        {"overshoot by two: measured again", 205, small36, big, {{39, 36}, {25, 13}, {4, 20}, {0, 4}}},
        // A blank at a line's right end is a cut point like any other: the long word after it
        // leaves an empty line behind.
        {"blank at the right end",
         105,
         u"",
         word(B, 10) + u" " + word(T, 12),
         {{13, 10}, {0, 0}, {2, 10}, {0, 2}}},
    };
    for (const auto& c : cases) {
        const String markup =
            c.small.empty() ? c.text : u"<FONT SIZE=\"10\">" + c.small + u"</FONT>" + c.text;
        const String visual = shape(c.text) + (c.small.empty() ? String() : shape(c.small));
        auto f = monoField(c.width, 600);
        ASSERT_TRUE(uni.fastUnicodeOnLines(*f, markup)) << c.name;
        String want;
        for (size_t k = 0; k < c.want.size(); ++k) {
            if (k) want += u"\r";
            want += visual.substr(c.want[k].at, c.want[k].count);
        }
        EXPECT_EQ(f->text(), want) << c.name << ": got " << hex(f->text()) << "\nwant " << hex(want);
        for (int i = 0; i < f->numLines(); ++i)
            EXPECT_LE(f->getLineMetrics(i).width, c.width - 4) << c.name << ", line " << i;
    }
}

TEST_F(LayoutTest, BigTypeAfterSmallTypeStillFits) {
    // The scan skips most of a line it takes to be as long as the last one; a line of bigger
    // type than the one before must still be measured, not cut blindly. Justifying blanks
    // added to big type are as wide as the blank they were counted with.
    const String text =
        u"<FONT SIZE=\"10\">" + words(8, 4) + u"</FONT> <FONT SIZE=\"40\">" + words(8, 3, 8) + u"</FONT>";
    auto f = monoField(205, 2000);
    ASSERT_TRUE(uni.HTMLfastUnicodeOnLines(*f, text));
    ASSERT_GT(f->numLines(), 3);
    for (int i = 0; i < f->numLines(); ++i) EXPECT_LE(f->getLineMetrics(i).width, 201) << "line " << i;
    String joined;
    for (const String& l : linesOf(*f)) joined += l;
    for (int k = 0; k < 8; ++k) EXPECT_NE(joined.find(v(8 + k)), String::npos) << "big word " << k;
}

TEST_F(LayoutTest, MarkupSurvivesLineBreaking) {
    const String text = word(B, 3) + u" <FONT COLOR=\"#FF0000\">" + word(T, 3) +
                        u"</FONT> <A HREF=\"http://example.com/\">" + word(J, 3) + u"</A> " + word(H, 3);
    auto f = monoField(105, 300);
    ASSERT_TRUE(uni.HTMLfastUnicodeOnLines(*f, text, false));
    ASSERT_EQ(f->numLines(), 2);
    bool red = false, link = false;
    for (const auto& run : f->getTextRuns()) {
        if (run.format.color == 0xFF0000u) red = run.text == v(1);
        if (run.format.url == u"http://example.com/") link = run.text == v(2);
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(link);
}

TEST_F(LayoutTest, AFontWithoutGlyphRectanglesShowsTheTextUnshaped) {
    platform::TraceCapture log;
    auto f = monoField(105, 300);
    platform::TextFormat missing;
    missing.font = u"No Such Font";
    f->setDefaultTextFormat(missing);
    f->setName(u"body_txt");
    f->setWordWrap(true);
    const String text = words(4, 3) + u"\n" + word(B, 2);
    EXPECT_FALSE(uni.HTMLfastUnicodeOnLines(*f, text));
    EXPECT_EQ(f->text(), words(4, 3) + u"\r" + word(B, 2));
    EXPECT_TRUE(
        log.contains("!!!!!!!!!!!!!!!!!!!!!!!!!!!Font is not embeded on : [object TextField body_txt]"));
    EXPECT_TRUE(f->wordWrap());  // the unmeasured text wraps as the field would
}

TEST_F(LayoutTest, AnEmptyTextLeavesOneEmptyLine) {
    auto f = monoField(105, 300);
    f->setText(u"old");
    ASSERT_TRUE(uni.HTMLfastUnicodeOnLines(*f, u""));
    EXPECT_EQ(f->text(), u"");
}

// ---- the older layout by text height

TEST_F(LayoutTest, HtmlSplitNeverCutsATag) {
    struct {
        String markup;
        int32_t at;
        String first, second;
    } const cases[] = {
        {u"abcdef", 3, u"abc", u"def"},
        {u"ab<FONT SIZE=\"5\">cd</FONT>", 5, u"ab", u"<FONT SIZE=\"5\">cd</FONT>"},
        {u"<B>ab</B>cd", 6, u"<B>ab</FONT>", u"cd"},
        {u"<FONT COLOR=\"#FF0000\">abcd</FONT>ef", 24, u"<FONT COLOR=\"#FF0000\">ab</FONT>",
         u"<FONT COLOR=\"#FF0000\">cd</FONT>ef"},
        {u"abc", 9, u"abc", u""},
    };
    for (const auto& c : cases) {
        const auto [a, b] = Unicode::htmlSplit(c.markup, c.at);
        EXPECT_EQ(a, c.first) << platform::toUtf8(c.markup);
        EXPECT_EQ(b, c.second) << platform::toUtf8(c.markup);
    }
    EXPECT_EQ(Unicode::getLastSplit(u"a,b.c d"), 3);
    EXPECT_EQ(Unicode::getLastSplit(u"ab<A HREF=\"x.y\">cd"), 0);
    EXPECT_EQ(Unicode::getLastSplit(u"abc"), 0);
}

TEST_F(LayoutTest, TatweelsGoBetweenJoinedLettersOnly) {
    const auto one = uni.putJUnicode(word(B, 2), 0);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->first, u"\u0628\u0640\u0628");
    EXPECT_FALSE(uni.putJUnicode(u"\u0627\u0628", 0));  // alef joins nothing after it
    const auto tagged = uni.putJUnicode(u"<B>" + word(B, 2) + u"</B>", 3);
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->first, u"<B>\u0628\u0640\u0628</B>");

    // Five letters fit a line of ten; the sixth tatweel breaks it, so four stay.
    auto f = monoField(105, 300);
    f->setMultiline(true);
    f->setWordWrap(true);
    const String stretched = uni.justifyUnicode(*f, word(B, 5));
    EXPECT_EQ(stretched.size(), 9u);
    EXPECT_EQ(std::count(stretched.begin(), stretched.end(), u'\u0640'), 4);
}

TEST_F(LayoutTest, UnicodeSetLaysOutOneParagraphPerLine) {
    auto f = monoField(105, 300);
    f->setWordWrap(true);
    uni.UnicodeSet(*f, words(4, 3), false, false);
    const auto lines = linesOf(*f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(v(0)), String::npos);
    EXPECT_NE(lines[0].find(v(1)), String::npos);
    EXPECT_EQ(platform::trim(lines[1]), v(3) + u" " + v(2));
    EXPECT_EQ(f->getTextFormat(0, 1).align, platform::TextFormatAlign::Left);  // the field's own
    uni.UnicodeSet(*f, u"");
    EXPECT_EQ(f->text(), u"");
}

TEST_F(LayoutTest, JustHtmlSetsTheMarkup) {
    auto f = monoField(105, 300);
    com::dravixapp::StringFunctions::justHTML(*f, u"<B>ab</B>");
    EXPECT_EQ(f->text(), u"ab");
    EXPECT_EQ(f->getTextFormat(0, 2).bold, true);
    EXPECT_EQ(f->autoSize(), platform::TextFieldAutoSize::Center);
}

}  // namespace
