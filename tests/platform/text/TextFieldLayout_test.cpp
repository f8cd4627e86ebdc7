#include <gtest/gtest.h>

#include "platform/core/Trace.h"
#include "platform/events/InputEvents.h"
#include "tests/platform/text/TextTestFont.h"

using namespace platform;
using texttest::monoField;

namespace {

// A missing rectangle is recorded as a failure, but the caller still gets one with impossible
// values. The test can then go on to its other checks instead of reading an empty optional.
Rect box(const TextField& f, int i) {
    auto r = f.getCharBoundaries(i);
    EXPECT_TRUE(r.has_value()) << "no rectangle for " << i;
    return r.value_or(Rect{-1, -1, -1, -1});
}

}  // namespace

TEST(TextFieldLayout, GlyphRectanglesRunLeftToRightFromTheGutter) {
    auto f = monoField(200, 100);
    f->setText(u"ab cd");
    // Index 3 gives x 32. The blank at index 2 has a rectangle like the letters.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(box(*f, i), (Rect{2.0 + 10 * i, 2, 10, 20})) << i;
    EXPECT_EQ(f->textWidth(), 50);
    EXPECT_EQ(f->textHeight(), 20);
    EXPECT_EQ(f->numLines(), 1);
    // Indexes before the first and after the last character give no rectangle instead of failing.
    EXPECT_FALSE(f->getCharBoundaries(-1));
    EXPECT_FALSE(f->getCharBoundaries(5));
}

TEST(TextFieldLayout, LineBreaksAreStoredAsCarriageReturnsAndHaveNoRectangle) {
    auto f = monoField(200, 100);
    f->setText(u"ab\ncd\r\nef\rg");
    // A carriage return followed by a line feed counts as one break, so the lines start at 0, 3, 6
    // and 9.
    EXPECT_EQ(f->text(), u"ab\rcd\ref\rg");
    EXPECT_EQ(f->numLines(), 4);
    EXPECT_FALSE(f->getCharBoundaries(2));
    EXPECT_EQ(box(*f, 3), (Rect{2, 22, 10, 20}));
    EXPECT_EQ(f->getLineIndexOfChar(2), 0);  // a break belongs to the line it ends
    EXPECT_EQ(f->getLineIndexOfChar(3), 1);
    EXPECT_EQ(f->getLineOffset(2), 6);
    // The length of a line counts the break that ends it, while its text leaves the break out. The
    // last line has no break, so its length is 1.
    EXPECT_EQ(f->getLineLength(2), 3);
    EXPECT_EQ(f->getLineText(2), u"ef");
    EXPECT_EQ(f->getLineLength(3), 1);
    EXPECT_EQ(f->textHeight(), 80);
}

TEST(TextFieldLayout, LineMetrics) {
    auto f = monoField(200, 100);
    f->setHtmlText(u"<TEXTFORMAT LEADING=\"5\"><P>abc</P></TEXTFORMAT><P ALIGN=\"RIGHT\">de</P>");
    auto m0 = f->getLineMetrics(0);
    EXPECT_EQ(m0.x, 2);
    EXPECT_EQ(m0.width, 30);
    EXPECT_EQ(m0.ascent, 16);
    EXPECT_EQ(m0.descent, 4);
    EXPECT_EQ(m0.leading, 5);
    // The ascent of 16, the descent of 4 and the leading of 5 add up to 25.
    EXPECT_EQ(m0.height, 25);
    auto m1 = f->getLineMetrics(1);
    EXPECT_EQ(m1.x, 200 - 2 - 20);
    EXPECT_EQ(m1.height, 20);
    EXPECT_EQ(box(*f, 4).y, 27);  // below the first line and its leading
    // The two line heights, 25 and 20; the gutters are not part of the text height.
    EXPECT_EQ(f->textHeight(), 45);

    TraceCapture log;
    // A line number past the end gives metrics of zero and a trace message, so callers need not
    // check the range first.
    auto none = f->getLineMetrics(7);
    EXPECT_EQ(none.height, 0);
    EXPECT_TRUE(log.contains("getLineMetrics"));
}

TEST(TextFieldLayout, EmptyFieldHasOneLineOfTheDefaultFormat) {
    auto f = monoField();
    // Even without text there is one line, whose height comes from the default format, so an empty
    // field still has metrics to report.
    EXPECT_EQ(f->numLines(), 1);
    EXPECT_EQ(f->textWidth(), 0);
    EXPECT_EQ(f->textHeight(), 20);
    EXPECT_EQ(f->getLineMetrics(0).ascent, 16);
    f->setText(u"a\r");  // a final break opens an empty last line
    EXPECT_EQ(f->numLines(), 2);
    EXPECT_EQ(f->textHeight(), 40);
}

TEST(TextFieldLayout, WordWrapBreaksAtTheLastBlankThatFits) {
    // Box 100: 96 units between the gutters, so nine glyphs fit.
    struct Case {
        const char16_t* text;
        std::vector<std::u16string> lines;
    };
    // The blank or hyphen at which a line breaks stays at the end of that line. "aaaa bbbb "
    // therefore holds ten characters where nine fit, while "aaaa bbbbb" needs 100 units for its
    // ten glyphs and breaks after the first word.
    const Case cases[] = {
        {u"aaaa bbbb cccc", {u"aaaa bbbb ", u"cccc"}},
        {u"aaaa bbbbb", {u"aaaa ", u"bbbbb"}},
        {u"abcdefghijkl", {u"abcdefghi", u"jkl"}},        // no blank: cut inside the word
        {u"aaaaaaaaa     b", {u"aaaaaaaaa     ", u"b"}},  // blanks hang past the edge
        {u"a b\rc", {u"a b", u"c"}},
        {u"aa-bbbbbbbb", {u"aa-", u"bbbbbbbb"}},
    };
    for (const auto& c : cases) {
        auto f = monoField(100, 100);
        f->setWordWrap(true);
        f->setText(c.text);
        // Stops here if the count is wrong, because the loop below asks for each expected line by
        // index.
        ASSERT_EQ(f->numLines(), static_cast<int>(c.lines.size())) << toUtf8(c.text);
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(f->getLineText(int(i)), c.lines[i]) << toUtf8(c.text);
    }
    auto f = monoField(100, 100);
    f->setWordWrap(true);
    f->setText(u"aaaa bbbb cccc");
    EXPECT_EQ(f->getLineMetrics(0).width, 90);  // the hanging blank does not count
    EXPECT_EQ(box(*f, 10), (Rect{2, 22, 10, 20}));
    // Switching wrapping off lays the text out again at once: fourteen glyphs on one line, now
    // with both blanks counted.
    f->setWordWrap(false);
    EXPECT_EQ(f->numLines(), 1);
    EXPECT_EQ(f->textWidth(), 140);
}

TEST(TextFieldLayout, EveryLineTakesAGlyphEvenWhenNoneFits) {
    // A box of 8 leaves 4 units between the gutters, less than one glyph. Each line must still
    // take one, or the wrapping would never get past the first letter.
    auto f = monoField(8, 100);
    f->setWordWrap(true);
    f->setText(u"abc");
    EXPECT_EQ(f->numLines(), 3);
}

TEST(TextFieldLayout, AlignmentMarginsAndIndent) {
    struct Case {
        const char16_t* html;
        double firstX;
    };
    // The inside is 196 wide and "abc" takes 30, so right alignment starts at 168 and centring at
    // 85. Left margin and indent add to the gutter: 2 + 7 + 3 is 12. The last case is 250 wide,
    // and plain right alignment would put its start at -52, outside the box.
    const Case cases[] = {
        {u"<P ALIGN=\"LEFT\">abc</P>", 2},
        {u"<P ALIGN=\"RIGHT\">abc</P>", 200 - 2 - 30},
        {u"<P ALIGN=\"CENTER\">abc</P>", 2 + (196 - 30) / 2.0},
        {u"<P ALIGN=\"JUSTIFY\">abc</P>", 2},  // a last line is never stretched
        {u"<TEXTFORMAT LEFTMARGIN=\"7\" INDENT=\"3\"><P>abc</P></TEXTFORMAT>", 12},
        {u"<TEXTFORMAT RIGHTMARGIN=\"6\"><P ALIGN=\"RIGHT\">abc</P></TEXTFORMAT>", 200 - 2 - 6 - 30},
        {u"<P ALIGN=\"RIGHT\">aaaaaaaaaaaaaaaaaaaaaaaaa</P>", 2},  // too wide: starts at the left
    };
    for (const auto& c : cases) {
        auto f = monoField(200, 100);
        f->setHtmlText(c.html);
        EXPECT_EQ(box(*f, 0).x, c.firstX) << toUtf8(c.html);
        EXPECT_EQ(f->getLineMetrics(0).x, c.firstX) << toUtf8(c.html);
    }
}

TEST(TextFieldLayout, JustifySpreadsWrappedLinesOverTheirBlanks) {
    auto f = monoField(100, 100);
    f->setWordWrap(true);
    f->setHtmlText(u"<P ALIGN=\"JUSTIFY\">aa bb c dddd</P>");
    // "aa bb c " fits (70 wide without its hanging blank); 26 more go to its two inner blanks.
    ASSERT_EQ(f->numLines(), 2);
    // The second word starts at 32 when not stretched, and the first blank adds its half of the 26
    // spare units. The c comes after both blanks and moves by all 26.
    EXPECT_EQ(box(*f, 3).x, 2 + 30 + 13);
    EXPECT_EQ(box(*f, 6).x, 2 + 60 + 26);
    // The added space belongs to the rectangle of the blank, 10 + 13, so neighbouring rectangles
    // still touch.
    EXPECT_EQ(box(*f, 2).width, 23);
    EXPECT_EQ(f->getLineMetrics(0).width, 96);
    EXPECT_EQ(box(*f, 8).x, 2);  // the last line stays as it is
}

TEST(TextFieldLayout, AutoSize) {
    auto f = monoField(100, 100);
    f->setX(50);
    f->setText(u"abc");
    f->setAutoSize(TextFieldAutoSize::Left);
    // Three glyphs plus both gutters; the height is one line of 20 plus 4.
    EXPECT_EQ(f->boxWidth(), 34);
    EXPECT_EQ(f->boxHeight(), 24);
    EXPECT_EQ(f->x(), 50);
    f->setAutoSize(TextFieldAutoSize::Right);
    // The right edge stays put: 50 + 34 and 30 + 54 are both 84.
    f->setText(u"abcde");  // grows by 20 to the left
    EXPECT_EQ(f->boxWidth(), 54);
    EXPECT_EQ(f->x(), 30);
    f->setAutoSize(TextFieldAutoSize::Center);
    // The box shrinks by 20, so the left edge moves in by half of that, from 30 to 40.
    f->setText(u"abc");  // shrinks by 20 about its centre
    EXPECT_EQ(f->x(), 40);

    auto w = monoField(100, 10);
    w->setWordWrap(true);
    w->setAutoSize(TextFieldAutoSize::Left);
    w->setText(u"aaaa bbbb cccc");
    EXPECT_EQ(w->boxWidth(), 100);  // word-wrapped fields keep their width
    // The text wraps into two lines, so the height is 40 plus the gutters, and the box grows from
    // its 10.
    EXPECT_EQ(w->boxHeight(), 44);
}

TEST(TextFieldLayout, WidthSetsTheBoxNotTheScale) {
    auto f = monoField(100, 40);
    f->setText(u"abc");
    f->setWidth(300);
    EXPECT_EQ(f->scaleX(), 1);
    EXPECT_EQ(f->boxWidth(), 300);
    EXPECT_DOUBLE_EQ(f->width(), 300);
    f->setScaleX(0.5);
    EXPECT_DOUBLE_EQ(f->width(), 150);
    // The width is given in the parent's units, so the box is set to 200 / 0.5 = 400 and the scale
    // is left alone.
    f->setWidth(200);  // what width() then reports
    EXPECT_EQ(f->boxWidth(), 400);
    EXPECT_DOUBLE_EQ(f->width(), 200);
}

TEST(TextFieldLayout, SizeAndFontChangesMeasureAgain) {
    auto f = monoField(400, 100);
    f->setText(u"abcd");
    TextFormat big;
    big.size = 40;
    // Twice the size doubles both glyph width and height. The small letters keep their width of 10
    // but take the full line height of 40 in their rectangles.
    f->setTextFormat(big, 2, 4);
    EXPECT_EQ(box(*f, 1), (Rect{12, 2, 10, 40}));  // the line is as tall as its tallest run
    EXPECT_EQ(box(*f, 2), (Rect{22, 2, 20, 40}));
    EXPECT_EQ(f->getLineMetrics(0).ascent, 32);
    EXPECT_EQ(f->textWidth(), 60);
}

TEST(TextFieldLayout, MissingGlyphsFallBackToDejaVuThenToNothing) {
    auto f = monoField(400, 100);
    String t = u"a\u03B1\u4E00b\uE824c";
    // A surrogate on its own cannot be written as an escape in a string literal, so it is appended
    // as a bare code unit.
    t += char16_t(0xD800);
    f->setText(t);
    EXPECT_EQ(box(*f, 0).width, 10);
    Rect alpha = box(*f, 1);  // not in the test font: DejaVu Sans draws it
    EXPECT_GT(alpha.width, 0);
    EXPECT_NE(alpha.width, 10);
    EXPECT_FALSE(f->getCharBoundaries(2));  // in neither font
    // The character without a glyph takes no room, so b starts right where the alpha ends.
    EXPECT_EQ(box(*f, 3).x, 12 + alpha.width);
    EXPECT_EQ(box(*f, 4).width, 5);         // U+E824 is drawn with U+064C's glyph
    EXPECT_FALSE(f->getCharBoundaries(6));  // a lone surrogate
}

TEST(TextFieldLayout, SurrogatePairIsOneGlyphOnItsFirstUnit) {
    auto f = monoField(400, 100);
    // The letter lies outside the 16-bit range and takes indexes 1 and 2, which moves b to 3. The
    // second unit has no rectangle but still belongs to its line.
    f->setText(u"a\U0001D400b");  // MATHEMATICAL BOLD CAPITAL A
    EXPECT_EQ(box(*f, 1), (Rect{12, 2, 10, 20}));
    EXPECT_FALSE(f->getCharBoundaries(2));
    EXPECT_EQ(box(*f, 3).x, 22);
    EXPECT_EQ(f->getLineIndexOfChar(2), 0);
}

TEST(TextFieldLayout, EmbeddedFieldWithAFontTheAppLacksGivesNoRectangles) {
    // The capture is opened before the field exists, so a message written at any point of its
    // setup or measuring is caught.
    TraceCapture log;
    auto f = monoField(200, 100);
    TextFormat fmt;
    fmt.font = u"No Such Family";
    f->setDefaultTextFormat(fmt);
    f->setText(u" ab");
    // Not even the blank is measured, since the missing family leaves no font to take its width
    // from.
    EXPECT_FALSE(f->getCharBoundaries(0));
    EXPECT_FALSE(f->getCharBoundaries(1));
    EXPECT_EQ(f->textWidth(), 0);
    EXPECT_EQ(f->numLines(), 1);
    EXPECT_GT(f->textHeight(), 0);  // lines still have a height
    EXPECT_TRUE(log.contains("font is not embedded: No Such Family"));

    f->setEmbedFonts(false);  // a device font of that name falls back to an installed one
    EXPECT_TRUE(f->getCharBoundaries(1));
}

TEST(TextFieldLayout, StyledNamesAndDeviceFonts) {
    // "Nazli Bold" names the bold face of the embedded family.
    auto named = TextField::create();
    named->setEmbedFonts(true);
    TextFormat fmt;
    fmt.font = u"Nazli Bold";
    fmt.size = 20;
    named->setDefaultTextFormat(fmt);
    named->setText(u"\uFEB3");
    auto plain = TextField::create();
    plain->setEmbedFonts(true);
    fmt.font = u"Nazli";
    plain->setDefaultTextFormat(fmt);
    plain->setText(u"\uFEB3");
    // This field keeps the default of not using embedded fonts, and it must still measure the
    // family just like the embedded one.
    auto device = TextField::create();
    device->setDefaultTextFormat(fmt);
    device->setText(u"\uFEB3");
    // Without the font package the widths below have nothing to compare, so the test is skipped,
    // not failed.
    if (!text::Fonts::instance().isEmbedded(u"Nazli")) GTEST_SKIP() << "fonts-farsiweb missing";
    ASSERT_TRUE(named->getCharBoundaries(0) && plain->getCharBoundaries(0) && device->getCharBoundaries(0));
    EXPECT_NE(named->getCharBoundaries(0)->width, plain->getCharBoundaries(0)->width);
    EXPECT_EQ(device->getCharBoundaries(0)->width, plain->getCharBoundaries(0)->width);
}

TEST(TextFieldLayout, PasswordFieldsMeasureAsterisks) {
    auto f = monoField(200, 100);
    f->setText(u"\u03B1\u03B2");  // not in the test font, but "*" is
    f->setDisplayAsPassword(true);
    // An alpha from the replacement font is not 10 wide, so this width shows that the asterisk was
    // measured. text() still returns the real characters.
    EXPECT_EQ(box(*f, 1), (Rect{12, 2, 10, 20}));
    EXPECT_EQ(f->text(), u"\u03B1\u03B2");
}

TEST(TextFieldLayout, ScrollFigures) {
    auto f = monoField(100, 64);  // 60 inside the gutters: three lines of 20
    f->setText(u"0\r1\r2\r3\r4\r5\r6\r7\r8\r9");
    EXPECT_EQ(f->numLines(), 10);
    EXPECT_EQ(f->scrollV(), 1);
    EXPECT_EQ(f->bottomScrollV(), 3);
    EXPECT_EQ(f->maxScrollV(), 8);
    int scrolls = 0;
    f->addEventListener(Event::SCROLL, [&](Event&) { ++scrolls; });
    f->setScrollV(5);
    EXPECT_EQ(f->scrollV(), 5);
    EXPECT_EQ(f->bottomScrollV(), 7);
    EXPECT_EQ(scrolls, 1);
    // Scroll positions count from 1 but line and character indexes from 0. Position 5 puts line
    // index 4 at the top, and with two characters per line it starts at 8.
    EXPECT_EQ(f->getCharIndexAtPoint(5, 3), 8);  // line 5 ("4") is at the top now
    EXPECT_EQ(f->getLineIndexAtPoint(5, 25), 5);
    // The fifth line lies at 2 + 4 * 20 whatever the scroll position is.
    EXPECT_EQ(box(*f, 8).y, 82);  // rectangles ignore scrolling
    f->setScrollV(99);
    EXPECT_EQ(f->scrollV(), 8);
    f->setScrollV(-3);
    EXPECT_EQ(f->scrollV(), 1);

    f->setText(u"short");  // the scroll position follows shorter text
    EXPECT_EQ(f->maxScrollV(), 1);
    EXPECT_EQ(f->scrollV(), 1);

    auto tall = monoField(100, 10);  // not even one line fits
    tall->setText(u"a\rb");
    // Each line can still be scrolled to the top, and the bottom line is never reported as lying
    // above the top one.
    EXPECT_EQ(tall->maxScrollV(), 2);
    EXPECT_EQ(tall->bottomScrollV(), 1);
}

TEST(TextFieldLayout, MouseWheelScrollsOnlyWhenEnabled) {
    auto f = monoField(100, 64);
    f->setText(u"0\r1\r2\r3\r4\r5");
    MouseEvent wheel(MouseEvent::MOUSE_WHEEL, true);
    wheel.delta = -2;
    f->dispatchEvent(wheel);
    EXPECT_EQ(f->scrollV(), 3);
    f->mouseWheelEnabled = false;
    MouseEvent again(MouseEvent::MOUSE_WHEEL, true);
    again.delta = 2;
    f->dispatchEvent(again);
    EXPECT_EQ(f->scrollV(), 3);
}

TEST(TextFieldLayout, HorizontalScroll) {
    auto f = monoField(54, 30);
    f->setText(u"abcdefghij");  // 100 wide in a 50-wide inside
    EXPECT_EQ(f->maxScrollH(), 2 + 100 + 2 - 54);
    f->setScrollH(30);
    EXPECT_EQ(f->scrollH(), 30);
    // The scroll of 30 is added to the point, giving 35, which lies in the glyph that runs from 32
    // to 42.
    EXPECT_EQ(f->getCharIndexAtPoint(5, 5), 3);
    f->setScrollH(1000);
    EXPECT_EQ(f->scrollH(), 50);
}
