// Text placement: button lines fitted or cut, paragraphs with their metrics, bitmap copies.
// The fixed-width test font: 10 units a glyph at size 20, lines 20 high with a descent of 4.
#include "app/TextPutter.h"

#include <gtest/gtest.h>

#include "app/CaptueBitmap.h"
#include "platform/core/Trace.h"
#include "platform/display/Clip.h"
#include "platform/display/Container.h"
#include "platform/display/Stage.h"
#include "tests/app/text/LayoutTestUtil.h"
#include "tests/app/text/TextTestUtil.h"

using platform::Bitmap;
using platform::Container;
using platform::String;
using platform::TextField;
using texttest::CacheTest;
using texttest::linesOf;
using texttest::monoField;
using texttest::shape;
using texttest::word;
using texttest::words;

namespace {

class PutterTest : public CacheTest {
  protected:
    // A field of its own in a container, as callers give it.
    std::shared_ptr<TextField> fieldIn(double w, double h) {
        box = Container::create();
        auto f = monoField(w, h);
        box->addChild(f);
        return f;
    }
    int snapshots() const {
        int n = 0;
        for (const auto& c : box->children()) n += c->name() == TextPutter::snapshotName;
        return n;
    }
    std::shared_ptr<Container> box;
};

TEST_F(PutterTest, ButtonLinesFitTheirBox) {
    auto f = fieldIn(200, 40);
    f->setX(5);
    TextPutter::OnButton(f, u"a\r\nb");
    EXPECT_EQ(f->text(), u"a  b");
    EXPECT_EQ(f->scaleX(), 1);
    EXPECT_EQ(f->x(), 0);
    EXPECT_EQ(f->width(), 200);
    EXPECT_EQ(TextPutter::lastInfo_numLines, 1u);
    EXPECT_EQ(TextPutter::lastInfo_textWidth, 40);

    // 390 wide in a box of 200 x 40: field 400 wide at half scale, centred vertically.
    TextPutter::OnButton(f, String(39, u'a'));
    EXPECT_EQ(f->boxWidth(), 400);
    EXPECT_EQ(f->scaleX(), 0.5);
    EXPECT_EQ(f->scaleY(), 0.5);
    EXPECT_EQ(f->y(), 10);
    EXPECT_EQ(f->width(), 200);

    // The next call gets the box back; a dynamic width never scales.
    TextPutter::OnButton(f, String(30, u'a'), false, false, false, false, 0, false, true);
    EXPECT_EQ(f->scaleX(), 1);
    EXPECT_EQ(f->width(), 305);
    TextPutter::OnButton(f, u"12", false, false, false, true);
    EXPECT_EQ(f->text(), u"\u06F1\u06F2");
}

TEST_F(PutterTest, ACutButtonLineEndsInDots) {
    auto f = fieldIn(105, 30);
    // 15 glyphs in 105: 10 fit, so the line is cut at the first blank from the 8th character.
    TextPutter::OnButton(f, words(4, 3), true, false, false, false, 0, true);
    EXPECT_EQ(f->text(), u"..." + shape(word(u'\u062A', 3)) + u" " + shape(word(u'\u0628', 3)));
    EXPECT_EQ(f->boxWidth(), 110);
    EXPECT_DOUBLE_EQ(f->scaleX(), 105.0 / 110.0);
    EXPECT_DOUBLE_EQ(f->width(), 105);
}

TEST_F(PutterTest, ButtonBitmapAtTwiceTheResolution) {
    auto f = fieldIn(100, 30);
    TextPutter::OnButton(f, u"ab", false, true);
    TextPutter::OnButton(f, u"ab", false, true);
    ASSERT_EQ(snapshots(), 1);
    auto shot = std::dynamic_pointer_cast<Bitmap>(box->getChildByName(TextPutter::snapshotName));
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->bitmapData->width(), 200);
    EXPECT_EQ(shot->bitmapData->height(), 60);
    EXPECT_EQ(shot->scaleX(), 0.5);
    EXPECT_FALSE(f->visible());
    // The first glyph's box is drawn black at (2 + 0.5 .. 2 + 4.5, top + 0.8 .. ) units.
    EXPECT_EQ(shot->bitmapData->getPixel32(2 * 4, 2 * 12) >> 24, 0xFFu);
    // A plain call shows the field again and drops the copy.
    TextPutter::OnButton(f, u"ab");
    EXPECT_TRUE(f->visible());
    EXPECT_EQ(snapshots(), 0);
}

TEST_F(PutterTest, TextAreaMetrics) {
    // One line and two carriage returns: three lines, one of them seen.
    auto f = fieldIn(105, 100);
    f->setMultiline(true);
    EXPECT_EQ(TextPutter::onTextArea(f, u"ab\r\r"), 20);
    EXPECT_EQ(TextPutter::lastInfo_numLines, 3u);
    EXPECT_EQ(TextPutter::lastInfo_realTextHeight, 20);
    EXPECT_EQ(f->height(), 60 + 20);

    EXPECT_EQ(TextPutter::onTextArea(f, u""), 0);
    EXPECT_EQ(TextPutter::lastInfo_numLines, 1u);
    EXPECT_EQ(TextPutter::lastInfo_realTextHeight, 20);
    EXPECT_EQ(f->height(), 40);
}

TEST_F(PutterTest, AParagraphIsShapedJustifiedAndCoveredByStrips) {
    auto f = fieldIn(105, 30);
    const double width = TextPutter::onTextArea(f, words(10, 3), true, true);
    const auto lines = linesOf(*f);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], shape(word(u'\u062A', 3)) + u"   " + shape(word(u'\u0628', 3)));
    EXPECT_EQ(lines[4],
              shape(texttest::word(texttest::kLetters[9], 3)) + u" " + shape(word(texttest::kLetters[8], 3)));
    EXPECT_EQ(TextPutter::lastInfo_numLines, 5u);
    EXPECT_EQ(TextPutter::lastInfo_realTextHeight, 100);
    EXPECT_EQ(width, TextPutter::lastInfo_textWidth);
    EXPECT_EQ(f->height(), 120);
    const auto strips = CaptueBitmap::stripsOf(*f);
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0]->bitmapData->width(), 210);
    EXPECT_EQ(strips[0]->bitmapData->height(), 240);
    const auto pixels = strips[0]->bitmapData.get();
    EXPECT_FALSE(f->visible());
    // Laying out again removes the old strips and shows the field; a strip that leaves the
    // stage gives its pixels back.
    auto stage = platform::Stage::create(400, 400);
    stage->addChild(box);
    TextPutter::onTextArea(f, word(u'\u0628', 3), true);
    EXPECT_TRUE(f->visible());
    EXPECT_TRUE(CaptueBitmap::stripsOf(*f).empty());
    EXPECT_EQ(box->numChildren(), 1);
    EXPECT_EQ(pixels->width(), 0);
}

TEST_F(PutterTest, VerticalCentringMovesTheStrip) {
    auto f = fieldIn(105, 30);
    platform::TraceCapture log;
    TextPutter::onTextArea(f, word(u'\u0628', 3), true, false, false, 0, true, false, -1, false, 100);
    auto strips = CaptueBitmap::stripsOf(*f);
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0]->y(), (100 - 20) / 2.0 - 4 / 2.0);
    EXPECT_TRUE(log.contains("• lastInfo_realTextHeight : 20"));
    EXPECT_TRUE(log.contains("• VerticalAlign_verticalHeight : 100"));
    // A height smaller than the text: strips, nothing moved.
    TextPutter::onTextArea(f, word(u'\u0628', 3), true, false, false, 0, true, false, -1, false, 10);
    strips = CaptueBitmap::stripsOf(*f);
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0]->y(), f->y());
}

TEST_F(PutterTest, TextColourUnlessTheMarkupHasItsOwn) {
    auto f = fieldIn(205, 30);
    f->setTextColor(0x336699);
    const String w = word(u'\u0628', 3);
    // Markup with "[[" and "]]" is laid out as tags, but only "<" and ">" with "color" in any
    // case keep the markup's colour: everything else is shown in the field's own colour again.
    struct Case {
        String text;
        bool red;
    } const cases[] = {
        {w, false},
        {u"[[FONT COLOR=\"#FF0000\"]]" + w + u"[[/FONT]]", false},
        {u"<FONT COLOR=\"#FF0000\">" + w + u"</FONT>", true},
        {u"<font color=\"#FF0000\">" + w + u"</font>", true},
    };
    for (const auto& c : cases) {
        TextPutter::onTextArea(f, c.text, true);
        bool red = false, own = true;
        for (const auto& run : f->getTextRuns()) {
            red = red || run.format.color == 0xFF0000u;
            own = own && run.format.color == 0x336699u;
        }
        EXPECT_EQ(red, c.red) << platform::toUtf8(c.text);
        EXPECT_EQ(own, !c.red) << platform::toUtf8(c.text);
    }
}

TEST_F(PutterTest, ServerHtmlAndTheOtherAreas) {
    auto f = fieldIn(205, 30);
    TextPutter::onTextArea(f, u"<p>ab</p><strong>cd</strong>", false, false, false, 0, true, true);
    EXPECT_EQ(f->text(), u"<p>ab\r<FONT SIZE=\"25\">cd</FONT>");  // plain text shows the markup

    // Addresses become links that survive the layout.
    TextPutter::onTextArea(f, word(u'\u0628', 2) + u" https://example.com/", true, false, false, 0, true,
                           false, -1, true);
    bool linked = false;
    for (const auto& run : f->getTextRuns()) linked = linked || run.format.url == u"https://example.com/";
    EXPECT_TRUE(linked) << platform::toUtf8(f->htmlText());

    auto g = fieldIn(105, 64);
    TextPutter::onStaticArea(g, words(10, 3), true);
    EXPECT_EQ(g->height(), 64);
    EXPECT_EQ(TextPutter::lastInfo_numLines, 5u);
    TextPutter::OnBigField(g, words(10, 3), false, true);
    EXPECT_TRUE(g->wordWrap());
    EXPECT_EQ(g->height(), g->textHeight() + 20);
    EXPECT_EQ(snapshots(), 1);

    auto clip = platform::Clip::create();
    clip->addChild(Container::create());
    auto field = TextField::create();
    clip->addChild(field);
    TextPutter putter(clip);
    EXPECT_EQ(putter.txt, field);
    EXPECT_EQ(putter.target, clip);
}

}  // namespace
