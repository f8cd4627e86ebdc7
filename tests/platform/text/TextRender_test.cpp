/*
 * Draws text fields into cairo image surfaces in memory and checks the result. With the test font,
 * whose glyphs are plain boxes, single pixels can be predicted and read back. Real shaped text is
 * compared with a stored picture within a small tolerance, and a run that exceeds it leaves the
 * drawn image in the temporary directory. Tests that need fonts from a system package are skipped
 * when those are not installed.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "tests/platform/text/TextTestFont.h"

using namespace platform;
using texttest::monoField;

namespace {

// Starts out opaque white, so each pixel a field leaves alone reads as FFFFFF. The surface is
// owned here and released with the object.
struct Surface {
    cairo_surface_t* s;
    Surface(int w, int h) : s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    ~Surface() { cairo_surface_destroy(s); }
    void draw(const TextField& f) {
        cairo_t* cr = cairo_create(s);
        f.drawSelf(cr);
        cairo_destroy(cr);
        // The pixels are read straight from memory afterwards, and cairo requires a flush before
        // that so that pending drawing is written out.
        cairo_surface_flush(s);
    }
    uint32_t rgb(int x, int y) const {
        // The stride counts bytes, so the row is found on the byte pointer before the cast to
        // whole pixels. Masking then drops the alpha from the top byte.
        auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                      y * cairo_image_surface_get_stride(s));
        return row[x] & 0xFFFFFF;
    }
};

// Mean channel difference and share of pixels off by more than 48 in any channel.
std::pair<double, double> compare(cairo_surface_t* a, cairo_surface_t* b) {
    // The size is taken from the first picture and used for both, so the caller must make sure
    // that they are equally large.
    int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    double sum = 0;
    long off = 0;
    for (int y = 0; y < h; ++y) {
        auto* ra = cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a);
        auto* rb = cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b);
        for (int x = 0; x < w; ++x) {
            int worst = 0;
            for (int c = 0; c < 4; ++c) {
                int d = std::abs(int(ra[x * 4 + c]) - int(rb[x * 4 + c]));
                sum += d;
                worst = std::max(worst, d);
            }
            // A pixel counts once however many of its channels are off. A few badly wrong pixels
            // hardly move the mean but show up in this share.
            if (worst > 48) ++off;
        }
    }
    return {sum / (double(w) * h * 4), double(off) / (double(w) * h)};
}

// Compares with a reference PNG in tests/fixtures/text; VELANDRA_UPDATE_REFERENCES=1 rewrites it.
void expectMatchesReference(cairo_surface_t* actual, const std::string& name) {
    std::string ref = std::string(VELANDRA_SOURCE_DIR) + "/tests/fixtures/text/" + name;
    const char* update = std::getenv("VELANDRA_UPDATE_REFERENCES");
    // Any value other than 1 leaves the reference alone. When it is rewritten nothing is compared,
    // so the new picture has to be looked at by eye.
    if (update && std::string(update) == "1") {
        ASSERT_EQ(cairo_surface_write_to_png(actual, ref.c_str()), CAIRO_STATUS_SUCCESS);
        return;
    }
    // For a missing or unreadable file cairo returns a surface in an error state, not null, so the
    // status has to be checked before its size is used.
    cairo_surface_t* expected = cairo_image_surface_create_from_png(ref.c_str());
    ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << "missing reference " << ref;
    std::string out = (std::filesystem::temp_directory_path() / ("actual_" + name)).string();
    if (cairo_image_surface_get_width(expected) != cairo_image_surface_get_width(actual) ||
        cairo_image_surface_get_height(expected) != cairo_image_surface_get_height(actual)) {
        // The picture is saved and the reference released first, because FAIL leaves the function
        // at once.
        cairo_surface_write_to_png(actual, out.c_str());
        cairo_surface_destroy(expected);
        FAIL() << "size differs from " << ref << "; actual written to " << out;
    }
    auto [mean, share] = compare(actual, expected);
    cairo_surface_destroy(expected);
    // The share allows very little: of the 38400 pixels of a 320 by 120 picture, at most 76 may be
    // clearly off. The file is written before the checks so that their messages name one that
    // exists.
    if (mean > 1.0 || share > 0.002) cairo_surface_write_to_png(actual, out.c_str());
    EXPECT_LE(mean, 1.0) << "actual written to " << out;
    EXPECT_LE(share, 0.002) << "actual written to " << out;
}

}  // namespace

TEST(TextRender, TestFontBoxesLandOnTheirPixels) {
    // A box glyph covers 50..450 units across and 0..700 up: at size 20, x+1..x+9 and 14 up
    // from the baseline, which is 16 below the line top.
    auto f = monoField(60, 30);
    f->setHtmlText(u"<FONT COLOR=\"#FF0000\">a</FONT><FONT COLOR=\"#0000FF\"><U>b</U></FONT>");
    Surface s(60, 30);
    s.draw(*f);
    // The text starts at 2, 2, so the box of "a" covers x 3 to 10 and y 4 to 17, with the baseline
    // at 18. The next glyph starts at 12 and its box at 13, which leaves x 11 and 12 white.
    EXPECT_EQ(s.rgb(7, 10), 0xFF0000u);
    EXPECT_EQ(s.rgb(3, 4), 0xFF0000u);
    EXPECT_EQ(s.rgb(12, 10), 0xFFFFFFu);  // between the boxes
    EXPECT_EQ(s.rgb(17, 10), 0x0000FFu);
    EXPECT_EQ(s.rgb(7, 19), 0xFFFFFFu);   // below the baseline
    EXPECT_EQ(s.rgb(7, 20), 0xFFFFFFu);   // no underline under "a"
    EXPECT_EQ(s.rgb(17, 20), 0x0000FFu);  // underline under "b"
}

TEST(TextRender, ScrolledFieldShowsItsFirstVisibleLineAtTheTop) {
    auto f = monoField(60, 24);
    f->setHtmlText(u"<FONT COLOR=\"#FF0000\">a</FONT>\n<FONT COLOR=\"#00FF00\">b</FONT>");
    // The box holds exactly one line of 20 between its gutters, so position 2 is allowed and only
    // the second line shows.
    f->setScrollV(2);
    ASSERT_EQ(f->scrollV(), 2);
    Surface s(60, 30);
    s.draw(*f);
    // The same pixel would be red from the first line if drawing ignored the scroll position.
    EXPECT_EQ(s.rgb(7, 10), 0x00FF00u);
    EXPECT_EQ(s.rgb(7, 27), 0xFFFFFFu);  // clipped to the box
}

TEST(TextRender, BackgroundAndBorder) {
    auto f = monoField(40, 30);
    f->background = true;
    f->backgroundColor = 0x00FF00;
    f->border = true;
    f->borderColor = 0x0000FF;
    Surface s(50, 40);
    s.draw(*f);
    EXPECT_EQ(s.rgb(0, 0), 0x0000FFu);
    // The last pixel of the 40 by 30 box, so the border lies inside the box and does not add to
    // its size.
    EXPECT_EQ(s.rgb(39, 29), 0x0000FFu);
    EXPECT_EQ(s.rgb(20, 15), 0x00FF00u);
    EXPECT_EQ(s.rgb(45, 35), 0xFFFFFFu);
}

TEST(TextRender, ShapedPersianInNazliMatchesTheReference) {
    if (!text::Fonts::instance().isEmbedded(u"Nazli")) GTEST_SKIP() << "fonts-farsiweb missing";
    auto f = TextField::create();
    f->setEmbedFonts(true);
    f->setMultiline(true);
    f->setWidth(320);
    f->setHeight(120);
    f->background = true;
    f->backgroundColor = 0xFFFFFF;
    TextFormat fmt;
    fmt.font = u"Nazli";
    fmt.size = 36;
    fmt.color = 0x1F3A5F;
    fmt.align = TextFormatAlign::Right;
    f->setDefaultTextFormat(fmt);
    // Presentation forms in visual order: "salam donya" and, in bold, "ketab khub".
    const String line1 = u"\uFE8E\uFBFF\uFEE7\uFEA9 \uFEE1\uFEFC\uFEB3";
    const String line2 = u"\uFE8F\uFEEE\uFEA7 \uFE8F\uFE8E\uFE98\uFB90";
    f->setHtmlText(line1 + u"<BR><B>" + line2 + u"</B>");
    ASSERT_EQ(f->numLines(), 2);
    // A rectangle for each character other than the break shows that a glyph was found for it; a
    // missing one would otherwise only appear as a slightly different picture.
    for (int i = 0; i < f->length(); ++i) {
        if (f->text()[i] != u'\r') {
            EXPECT_TRUE(f->getCharBoundaries(i)) << i;
        }
    }
    // Joined letters touch: each glyph starts where the one before it ends.
    auto a = f->getCharBoundaries(0), b = f->getCharBoundaries(1);
    EXPECT_DOUBLE_EQ(a->x + a->width, b->x);
    Surface s(320, 120);
    s.draw(*f);
    expectMatchesReference(s.s, "persian_field.png");
}

TEST(TextRender, AFamilyWithOnlyABoldFaceStillServesRegularText) {
    using platform::text::Fonts;
    auto& fonts = Fonts::instance();
    if (!fonts.isEmbedded(u"Titr")) GTEST_SKIP() << "Titr (fonts-farsiweb) is not installed";
    // The two calls differ only in their second argument, and both must find a face to draw with.
    EXPECT_NE(fonts.resolve(u"Titr", false, false, true).primary, nullptr);
    EXPECT_NE(fonts.resolve(u"Titr", true, false, true).primary, nullptr);
}
