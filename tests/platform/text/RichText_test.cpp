/*
 * Checks how a text field turns markup into text with a format on each character, and how it
 * writes that back in one canonical form. Most tests take a field in the fixed-width test font,
 * set its content as plain text, markup or runs, and read it back through formats, runs or markup.
 * Ranges are half open, and a property that differs within a range reads as absent. Line feeds
 * given to a field are stored as carriage returns, which is why the expected texts contain them.
 * The link opener is shared by all fields, so the test that sets it also clears it.
 */
#include <gtest/gtest.h>

#include "platform/core/Trace.h"
#include "platform/events/InputEvents.h"
#include "platform/events/ServiceEvents.h"
#include "tests/platform/text/TextTestFont.h"

using namespace platform;
using texttest::monoField;

namespace {

// The font element every run of the test field is written with.
String font(const char* color = "#000000", const char* size = "20") {
    // Expected and actual markup are compared as strings, so the attribute order and the
    // upper-case colour digits must be exactly those the field writes.
    return u"<FONT FACE=\"Velandra Test Mono\" SIZE=\"" + S(size) + u"\" COLOR=\"" + S(color) + u"\">";
}
// Each paragraph is written with its alignment even when it is the default one, so the usual case
// needs no second argument.
String para(const String& body, const char* align = "LEFT") {
    return u"<P ALIGN=\"" + S(align) + u"\">" + body + u"</P>";
}

}  // namespace

// Each input is read once and compared with its canonical markup, and that markup is then read
// again. The second pass must give the same markup and text, so saving and loading a field
// repeatedly cannot make its content drift.
TEST(RichText, ReadsBackCanonicalMarkupThatSurvivesAWriteThenRead) {
    struct Case {
        String in;
        String text;
        String html;
    };
    const Case cases[] = {
        {u"plain", u"plain", para(font() + u"plain</FONT>")},
        {u"", u"", para(font() + u"</FONT>")},
        {u"<font color=\"#ff0000\">red</font> <b>bold</b>", u"red bold",
         para(font("#FF0000") + u"red</FONT>" + font() + u" <B>bold</B></FONT>")},
        {u"<p align=\"right\">a</p><p align=\"center\">b</p>", u"a\rb",
         para(font() + u"a</FONT>", "RIGHT") + para(font() + u"b</FONT>", "CENTER")},
        {u"a<br>b<BR/>", u"a\rb\r",
         para(font() + u"a</FONT>") + para(font() + u"b</FONT>") + para(font() + u"</FONT>")},
        {u"<A HREF=\"event:go\" TARGET=\"_self\"><U>x</U></A>y", u"xy",
         para(font() + u"<A HREF=\"event:go\" TARGET=\"_self\"><U>x</U></A>y</FONT>")},
        {u"<FONT SIZE=\"+4\" FACE=\"Nazli\">a</FONT><FONT size='8' color=#ff>b</FONT>", u"ab",
         para(u"<FONT FACE=\"Nazli\" SIZE=\"24\" COLOR=\"#000000\">a</FONT>" + font("#0000FF", "8") +
              u"b</FONT>")},
        {u"&lt;b&gt; &amp; &#1587;&#x627;&nbsp;&bogus; <", u"<b> & \u0633\u0627\u00A0&bogus; <",
         para(font() + u"&lt;b&gt; &amp; \u0633\u0627\u00A0&amp;bogus; &lt;</FONT>")},
        {u"<TEXTFORMAT LEADING=\"2\" INDENT=\"4\"><P ALIGN=\"JUSTIFY\">j</P></TEXTFORMAT>", u"j",
         u"<TEXTFORMAT LEFTMARGIN=\"0\" RIGHTMARGIN=\"0\" INDENT=\"4\" LEADING=\"2\">" +
             para(font() + u"j</FONT>", "JUSTIFY") + u"</TEXTFORMAT>"},
        {u"<span class=\"x\">keep</span><img src=\"y.png\"><!-- note <b> -->!", u"keep!",
         para(font() + u"keep!</FONT>")},
        {u"<b>open <i>nested</b> after</i>", u"open nested after",
         para(font() + u"<B>open </B><B><I>nested</I></B> after</FONT>")},
        {u"<P>a</P><P><FONT COLOR=\"#00FF00\"></FONT></P><P>b</P>", u"a\r\rb",
         para(font() + u"a</FONT>") + para(font("#00FF00") + u"</FONT>") + para(font() + u"b</FONT>")},
        {u"<P>a</P><P><FONT COLOR=\"#00FF00\"></FONT></P>", u"a\r",
         para(font() + u"a</FONT>") + para(font("#00FF00") + u"</FONT>")},
        {u"line\nfeed", u"line\rfeed", para(font() + u"line</FONT>") + para(font() + u"feed</FONT>")},
    };
    for (const auto& c : cases) {
        // A new field for each case keeps formats left by one input from showing up in the next.
        auto f = monoField(400, 100);
        f->setHtmlText(c.in);
        EXPECT_EQ(toUtf8(f->text()), toUtf8(c.text)) << toUtf8(c.in);
        String h1 = f->htmlText();
        EXPECT_EQ(toUtf8(h1), toUtf8(c.html)) << toUtf8(c.in);
        // Feeds the field its own output to show that the canonical form no longer changes.
        f->setHtmlText(h1);
        EXPECT_EQ(toUtf8(f->htmlText()), toUtf8(h1)) << toUtf8(c.in);
        EXPECT_EQ(toUtf8(f->text()), toUtf8(c.text)) << toUtf8(c.in);
    }
}

TEST(RichText, MarkupFormatsReachTheCharacters) {
    auto f = monoField(400, 100);
    f->setHtmlText(
        u"<P ALIGN=\"CENTER\"><FONT FACE=\"DejaVu Sans\" SIZE=\"30\" COLOR=\"#123456\"><B><I>ab</I></B>"
        u"<A HREF=\"https://example.org/\" TARGET=\"_blank\">c</A></FONT></P>");
    // The end of a range is exclusive, so 0 to 1 is the letter a alone, and 2 to 3 further down is
    // the linked c.
    TextFormat a = f->getTextFormat(0, 1);
    EXPECT_EQ(a.font, u"DejaVu Sans");
    EXPECT_EQ(a.size, 30);
    EXPECT_EQ(a.color, 0x123456u);
    EXPECT_EQ(a.bold, true);
    EXPECT_EQ(a.italic, true);
    EXPECT_EQ(a.underline, false);
    // A character without a link reports an empty address, not an absent value; absent is kept for
    // ranges whose characters differ.
    EXPECT_EQ(a.url, u"");
    EXPECT_EQ(a.align, TextFormatAlign::Center);
    TextFormat c = f->getTextFormat(2, 3);
    EXPECT_EQ(c.url, u"https://example.org/");
    EXPECT_EQ(c.target, u"_blank");
    EXPECT_EQ(c.bold, false);
    // The markup does not change the default format.
    EXPECT_EQ(f->defaultTextFormat().font, texttest::kMono);
}

TEST(RichText, ThePlaceholderPathKeepsTheFieldsOwnMarkup) {
    // Set a placeholder, read the rich text, put the real text in its place.
    auto f = monoField(400, 100);
    TextFormat d;
    d.align = TextFormatAlign::Right;
    d.color = 0x336699;
    f->setDefaultTextFormat(d);
    f->setText(u"QVTorvik");
    // The markup read here wraps the placeholder in the field's own paragraph and font tags.
    // Swapping only the word inside them lets the new text take over the alignment and colour
    // without naming either.
    String html = replaceAll(f->htmlText(), u"QVTorvik", u"<B>x</B> y");
    f->setHtmlText(html);
    EXPECT_EQ(f->text(), u"x y");
    EXPECT_EQ(f->getTextFormat(0, 1).bold, true);
    // The bold ends before the blank, so index 2 is the plain y, which still has the colour of the
    // default format.
    EXPECT_EQ(f->getTextFormat(2, 3).color, 0x336699u);
    EXPECT_EQ(f->getTextFormat().align, TextFormatAlign::Right);
}

TEST(RichText, RangeFormats) {
    auto f = monoField(400, 100);
    f->setText(u"hello world\rsecond");
    TextFormat bold;
    bold.bold = true;
    bold.color = 0xFF0000;
    // Only the properties that are set are applied. Bold and colour change on the first five
    // characters, while their font and size stay.
    f->setTextFormat(bold, 0, 5);
    EXPECT_EQ(f->getTextFormat(0, 5).bold, true);
    EXPECT_EQ(f->getTextFormat(6, 11).bold, false);
    EXPECT_FALSE(f->getTextFormat(0, 11).bold.has_value());  // mixed
    // Five characters are red and the rest are black, so there is no single colour to report.
    EXPECT_FALSE(f->getTextFormat().color.has_value());
    EXPECT_EQ(f->getTextFormat().size, 20);        // the same everywhere
    EXPECT_EQ(f->getTextFormat(3, 3).bold, true);  // an empty range reads its character

    TextFormat one;
    one.underline = true;
    f->setTextFormat(one, 7);  // only the character at 7
    EXPECT_EQ(f->getTextFormat(7, 8).underline, true);
    EXPECT_EQ(f->getTextFormat(6, 7).underline, false);
    EXPECT_EQ(f->getTextFormat(8, 9).underline, false);

    // Paragraph properties go to the whole paragraph the range touches.
    TextFormat right;
    right.align = TextFormatAlign::Right;
    right.leading = 3;
    // The second paragraph starts at 12, after eleven letters and the break at 11. Touching one
    // character at 14 is enough to align all of 12 to 18, and the first paragraph stays as it was.
    f->setTextFormat(right, 14, 15);
    EXPECT_EQ(f->getTextFormat(12, 18).align, TextFormatAlign::Right);
    EXPECT_EQ(f->getTextFormat(0, 11).align, TextFormatAlign::Left);
    // Six glyphs of 10 end at the right gutter of 2, which puts the line at 338.
    EXPECT_EQ(f->getLineMetrics(1).x, 400 - 2 - 60);
    EXPECT_EQ(f->getLineMetrics(1).leading, 3);

    // Setting the text gives it the default format again.
    f->setText(u"fresh");
    EXPECT_EQ(f->getTextFormat().bold, false);
    EXPECT_EQ(f->getTextFormat().align, TextFormatAlign::Left);
}

TEST(RichText, DefaultFormatAndTextColour) {
    auto f = monoField(400, 100);
    TextFormat d;
    d.bold = true;
    f->setDefaultTextFormat(d);  // merges: the font and size stay
    EXPECT_EQ(f->defaultTextFormat().font, texttest::kMono);
    EXPECT_EQ(f->defaultTextFormat().bold, true);
    f->setText(u"ab");
    // Appended text takes the default format, so it is bold too, and its line feed is stored as a
    // carriage return.
    f->appendText(u"c\nd");
    EXPECT_EQ(f->text(), u"abc\rd");
    EXPECT_EQ(f->getTextFormat().bold, true);
    // Replaces the single character b, as the range 1 to 2 leaves out the c.
    f->replaceText(1, 2, u"XY");
    EXPECT_EQ(f->text(), u"aXYc\rd");

    f->setHtmlText(u"<FONT COLOR=\"#00FF00\">g</FONT>h");
    // Overrides the colour of every character, including the green one from the markup, and
    // changes the default format for text set later.
    f->setTextColor(0x0000FF);
    EXPECT_EQ(f->textColor(), 0x0000FFu);
    EXPECT_EQ(f->getTextFormat().color, 0x0000FFu);
    EXPECT_EQ(f->defaultTextFormat().color, 0x0000FFu);

    // A fresh field: the app's default family, the runtime's size 12, black.
    auto plain = TextField::create();
    EXPECT_EQ(plain->defaultTextFormat().font, text::Fonts::instance().defaultFamily());
    EXPECT_EQ(plain->defaultTextFormat().size, 12);
    EXPECT_EQ(plain->defaultTextFormat().color, 0u);
    EXPECT_FALSE(plain->embedFonts());
}

TEST(RichText, RunsReadAndInsertWithTheirFormats) {
    auto src = monoField(400, 100);
    src->setHtmlText(u"<A HREF=\"event:x\">ab</A><FONT COLOR=\"#FF0000\">cd</FONT>ef");
    // The range cuts into the link and into the plain tail, so the outer runs hold only their
    // part: b, then cd, then e.
    auto runs = src->getTextRuns(1, 5);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, u"b");
    EXPECT_EQ(runs[0].format.url, u"event:x");
    EXPECT_EQ(runs[1].text, u"cd");
    EXPECT_EQ(runs[1].format.color, 0xFF0000u);
    EXPECT_EQ(runs[2].text, u"e");
    // Runs that are read out have their properties filled in, unlike runs built by hand, which may
    // leave some unset.
    EXPECT_TRUE(runs[2].format.font && runs[2].format.size && runs[2].format.align);  // complete

    // Lines copied one after another with a line feed between them keep links and colours.
    auto dst = monoField(400, 100);
    dst->setText(u"");
    dst->insertTextRuns(0, src->getTextRuns(0, 3));
    // This run has no format of its own, so the break takes the default one and does not stretch
    // the red of the c before it.
    TextRun feed{u"\n", {}};
    dst->insertTextRuns(dst->length(), {feed});
    dst->insertTextRuns(dst->length(), src->getTextRuns(3, 6));
    EXPECT_EQ(dst->text(), u"abc\rdef");
    EXPECT_EQ(dst->numLines(), 2);
    EXPECT_EQ(dst->getTextFormat(0, 2).url, u"event:x");
    EXPECT_EQ(dst->getTextFormat(2, 3).color, 0xFF0000u);
    // The inserted break moves everything after it by one, so the d that was at 3 in the source is
    // at 4 here.
    EXPECT_EQ(dst->getTextFormat(4, 5).color, 0xFF0000u);
    EXPECT_EQ(dst->getTextFormat(5, 7).color, 0x000000u);

    // Replacing a range; missing properties come from the default format.
    TextRun partial{u"Z", {}};
    partial.format.bold = true;
    // Removes b, c, the break, d and e, so the two lines become one and only a and f remain around
    // the new Z.
    dst->replaceTextRuns(1, 6, {partial});
    EXPECT_EQ(dst->text(), u"aZf");
    EXPECT_EQ(dst->getTextFormat(1, 2).bold, true);
    EXPECT_EQ(dst->getTextFormat(1, 2).font, texttest::kMono);

    // Paragraph properties of inserted runs yield to those of the paragraph they join.
    auto para = monoField(400, 100);
    para->setHtmlText(u"<P ALIGN=\"RIGHT\">xy</P>");
    TextRun centred{u"c", {}};
    centred.format.align = TextFormatAlign::Center;
    para->insertTextRuns(1, {centred});
    EXPECT_EQ(para->getTextFormat().align, TextFormatAlign::Right);
}

TEST(RichText, LinksDispatchAndOpenOnlySafeSchemes) {
    std::vector<String> opened;
    // The opener is static and holds a reference to the local list, so it must be cleared before
    // this test returns.
    TextField::setLinkOpener([&](const String& url, const String&) { opened.push_back(url); });
    auto f = monoField(400, 100);
    f->setHtmlText(
        u"<A HREF=\"event:page7\">a</A>b<A HREF=\"https://example.org/x\">c</A>"
        u"<A HREF=\"javascript:alert(1)\">d</A><A HREF=\"tel:+98912\">e</A>");
    std::vector<String> events;
    f->addEventListener(TextEvent::LINK, [&](Event& e) { events.push_back(e.as<TextEvent>()->text); });
    auto click = [&](int i) {
        MouseEvent m(MouseEvent::CLICK, true);
        // Glyph i starts at 2 + 10 * i, and 5 more reaches its middle. The third glyph is thus
        // clicked at 27.
        m.localX = 2 + 10 * i + 5;
        m.localY = 10;
        f->dispatchEvent(m);
    };
    TraceCapture log;
    for (int i = 0; i < 5; ++i) click(i);
    // Five clicks give four events because the b carries no link. An event: address is reported
    // without its prefix, and the others are reported whole, even the one that is then refused for
    // opening.
    EXPECT_EQ(events, (std::vector<String>{u"page7", u"https://example.org/x", u"javascript:alert(1)",
                                           u"tel:+98912"}));
    // Only the addresses with an accepted scheme reach the opener; the refused one leaves a trace
    // message, and the event: link is a matter for the listener alone.
    EXPECT_EQ(opened, (std::vector<String>{u"https://example.org/x", u"tel:+98912"}));
    EXPECT_TRUE(log.contains("link not opened"));
    TextField::setLinkOpener(nullptr);

    // The scheme is matched without regard to case and after leading blanks. A scheme with nothing
    // behind it is refused, as is an empty string.
    for (auto [url, ok] : {std::pair{u"http://a", true},
                           {u"HTTPS://a", true},
                           {u"mailto:x@y", true},
                           {u" tel:1", true},
                           {u"file:///etc/passwd", false},
                           {u"event:x", false},
                           {u"https:", false},
                           {u"", false}})
        EXPECT_EQ(TextField::isOpenableLink(url), ok) << toUtf8(url);
}
