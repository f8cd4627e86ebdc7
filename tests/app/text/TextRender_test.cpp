// A Persian paragraph placed by TextPutter in a Nazli field, covered by its bitmap strips and
// drawn as the screen shows it, compared with a reference picture in tests/fixtures/text_app.
// VELANDRA_UPDATE_REFERENCES=1 writes the reference instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/CaptueBitmap.h"
#include "app/TextPutter.h"
#include "platform/display/Container.h"
#include "platform/display/TextField.h"
#include "platform/render/Renderer.h"
#include "tests/app/text/LayoutTestUtil.h"

using namespace platform;

namespace {

// Mean channel difference and the share of pixels off by more than 48 in some channel.
std::pair<double, double> compare(const BitmapData& a, const BitmapData& b) {
    // Reads b at a's coordinates, so both pictures must have the same size; the caller checks this
    // first. An empty picture would divide by zero below.
    double sum = 0;
    long off = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const uint32_t p = a.getPixel32(x, y), q = b.getPixel32(x, y);
            // Keeps the largest of the four channel differences, so a pixel counts once in the
            // share however many channels are off. A difference of exactly 48 is still tolerated.
            int worst = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const int d = std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
                sum += d;
                worst = std::max(worst, d);
            }
            if (worst > 48) ++off;
        }
    }
    const double n = double(a.width()) * a.height();
    // The mean runs over all four bytes of a pixel: one channel off by 100 adds 25 to that pixel's
    // average.
    return {sum / (n * 4), off / n};
}

// The fatal checks here only leave this function, not the calling test, so call it last or check
// for failure afterwards.
void expectMatchesReference(const BitmapData& actual, const std::string& name) {
    const std::string ref = std::string(VELANDRA_SOURCE_DIR) + "/tests/fixtures/text_app/" + name;
    const char* update = std::getenv("VELANDRA_UPDATE_REFERENCES");
    // Only the exact value "1" switches to writing. That run compares nothing and fails only if
    // the file can't be written.
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(std::filesystem::path(ref).parent_path());
        ASSERT_TRUE(writePng(actual, ref));
        return;
    }
    auto expected = readPng(ref);
    ASSERT_TRUE(expected) << "missing reference " << ref;
    const std::string out = (std::filesystem::temp_directory_path() / ("actual_" + name)).string();
    // Stops before compare, which would otherwise read outside the smaller picture.
    if (expected->width() != actual.width() || expected->height() != actual.height()) {
        writePng(actual, out);
        FAIL() << "size differs from " << ref << "; actual written to " << out;
    }
    const auto [mean, share] = compare(actual, *expected);
    // Saved before the two checks so that their messages point to an existing file. For a 320 by
    // 100 picture, 0.002 allows 64 of the 32000 pixels to be off.
    if (mean > 1.0 || share > 0.002) writePng(actual, out);
    EXPECT_LE(mean, 1.0) << "actual written to " << out;
    EXPECT_LE(share, 0.002) << "actual written to " << out;
}

class RenderTest : public texttest::CacheTest {};

TEST_F(RenderTest, PersianParagraphInStrips) {
    // Logical order, as the data files keep it; half spaces, a number and punctuation.
    const String paragraph =
        S("هوش و استعداد کودک را باید با دقت و حوصله ارزیابی کرد. والدین می‌توانند با "
          "بازی‌های "
          "ساده، خواندن کتاب و گفت‌وگوی روزانه به رشد ذهنی فرزندشان کمک کنند. هر بخش حدود "
          "۱۵ "
          "دقیقه وقت می‌گیرد.");
    auto box = Container::create();
    box->setX(10);
    box->setY(10);
    auto field = TextField::create();
    field->setEmbedFonts(true);
    TextFormat f;
    f.font = u"Nazli";
    f.size = 18;
    f.color = 0x1F3A5F;
    field->setDefaultTextFormat(f);
    field->setWidth(300);
    field->setHeight(40);
    field->setMultiline(true);
    box->addChild(field);

    TextPutter::onTextArea(field, paragraph, true, true);
    // Makes sure the paragraph really wrapped; the value is static, so it is read right after the
    // call that sets it.
    ASSERT_GE(TextPutter::lastInfo_numLines, 3u);
    ASSERT_EQ(CaptueBitmap::stripsOf(*field).size(), 1u);
    EXPECT_FALSE(field->visible());

    auto root = Container::create();
    root->addChild(box);
    // 320 is the field's 300 plus the box's offset of 10 on both sides, and the 20 does the same
    // vertically. The height is read after the placement, so a change from the initial 40 is
    // covered.
    auto shot = BitmapData::create(320, static_cast<int>(std::ceil(field->height())) + 20, false, 0xFFFFFFFF);
    drawInto(*shot, *root, Matrix{});
    expectMatchesReference(*shot, "persian_paragraph.png");
}

}  // namespace
