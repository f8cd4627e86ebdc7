// Resizing into a frame, rotation, grey scale, blur and the encoders.
#include <gtest/gtest.h>

#include <cmath>

#include "app/BitmapEffects.h"
#include "platform/codec/Digest.h"
#include "platform/codec/Image.h"

using platform::BitmapData;

namespace {

std::shared_ptr<BitmapData> solid(int w, int h, uint32_t argb) {
    return BitmapData::create(w, h, true, argb);
}

uint8_t alphaAt(const BitmapData& b, int x, int y) {
    return uint8_t(b.getPixel32(x, y) >> 24);
}

}  // namespace

struct ResizeCase {
    const char* name;
    bool keepRatio, keepAll, canvas;
    int width, height;
    // points inside the picture and in the empty margin (x, y); -1 for none
    int inX, inY, outX, outY;
};

class ChangeSize : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ChangeSize, FitsFillsOrStretches) {
    const ResizeCase& c = GetParam();
    auto src = solid(400, 300, 0xFFFF0000);
    auto out = BitmapEffects::changeSize(*src, 200, 200, c.keepRatio, c.keepAll, c.canvas);
    EXPECT_EQ(out->width(), c.width);
    EXPECT_EQ(out->height(), c.height);
    EXPECT_EQ(out->getPixel32(c.inX, c.inY), 0xFFFF0000u);
    if (c.outX >= 0) {
        EXPECT_EQ(alphaAt(*out, c.outX, c.outY), 0);
    }
    EXPECT_EQ(src->width(), 400);  // the source stays as it was
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeSize,
    ::testing::Values(
        // The whole picture inside the frame: 200 x 150 at dy = 25, margins above and below.
        ResizeCase{"fit", true, true, true, 200, 200, 100, 100, 100, 10},
        // The picture covers the frame (266.67 x 200 at dx = -33.33): no margin anywhere.
        ResizeCase{"fill", true, false, true, 200, 200, 1, 1, -1, -1},
        // No canvas: the scaled picture's own size.
        ResizeCase{"fitNoCanvas", true, true, false, 200, 150, 100, 140, -1, -1},
        // Stretched to the frame exactly.
        ResizeCase{"stretch", false, false, true, 200, 200, 199, 199, -1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BitmapEffects, FillCutsBothSidesEvenly) {
    // Left half red, right half blue: filling a square keeps the middle and cuts 33 px each side.
    auto src = solid(400, 300, 0xFFFF0000);
    src->fillRect({200, 0, 200, 300}, 0xFF0000FF);
    auto out = BitmapEffects::changeSize(*src, 200, 200, true, false);
    EXPECT_EQ(out->getPixel32(5, 100), 0xFFFF0000u);
    EXPECT_EQ(out->getPixel32(194, 100), 0xFF0000FFu);
    // The colour change sits at the centre: (200 * 0.6667) - 33.33 = 100.
    EXPECT_EQ(out->getPixel32(97, 100), 0xFFFF0000u);
    EXPECT_EQ(out->getPixel32(103, 100), 0xFF0000FFu);
}

TEST(BitmapEffects, CanvasTakesTheBackgroundColour) {
    BitmapEffects::backGroundColor = 0xFF00FF00;
    auto out = BitmapEffects::changeSize(*solid(400, 300, 0xFFFF0000), 200, 200, true, true);
    BitmapEffects::backGroundColor = 0;
    EXPECT_EQ(out->getPixel32(100, 5), 0xFF00FF00u);
}

TEST(BitmapEffects, RotationSizesAndPlacement) {
    auto src = solid(400, 300, 0xFFFFFFFF);
    src->fillRect({0, 0, 20, 20}, 0xFFFF0000);  // a marker at the top left
    auto r90 = BitmapEffects::rotateBitmapData(*src, 90);
    EXPECT_EQ(r90->width(), 300);
    EXPECT_EQ(r90->height(), 400);
    // (x, y) -> (h - y, x): the top-left marker lands at the top right.
    EXPECT_EQ(r90->getPixel32(290, 10), 0xFFFF0000u);
    EXPECT_EQ(r90->getPixel32(10, 10), 0xFFFFFFFFu);

    auto r180 = BitmapEffects::rotateBitmapData(*src, 180);
    EXPECT_EQ(r180->width(), 400);
    EXPECT_EQ(r180->height(), 300);
    EXPECT_EQ(r180->getPixel32(390, 290), 0xFFFF0000u);

    auto rm90 = BitmapEffects::rotateBitmapData(*src, -90);
    EXPECT_EQ(rm90->width(), 300);
    EXPECT_EQ(rm90->getPixel32(10, 390), 0xFFFF0000u);  // (y, w - x)

    auto r45 = BitmapEffects::rotateBitmapData(*src, 45);
    EXPECT_EQ(r45->width(), 494);
    EXPECT_EQ(r45->height(), 494);
    EXPECT_EQ(alphaAt(*r45, 2, 2), 0);  // transparent corners
    EXPECT_EQ(alphaAt(*r45, 247, 247), 255);

    // An opaque source gets white corners instead.
    auto opaque = BitmapData::create(40, 30, false, 0xFF000000);
    auto o45 = BitmapEffects::rotateBitmapData(*opaque, 45);
    EXPECT_EQ(o45->getPixel32(0, 0), 0xFFFFFFFFu);
}

TEST(BitmapEffects, GreyScaleUsesTheLuminanceWeights) {
    auto red = solid(4, 4, 0xFFFF0000);
    EXPECT_EQ(BitmapEffects::setGrayScale(red).get(), red.get());
    uint32_t grey = red->getPixel32(1, 1);
    const int y = int(std::lround(0.2225 * 255));  // 57
    EXPECT_NEAR(int((grey >> 16) & 255), y, 1);
    EXPECT_NEAR(int((grey >> 8) & 255), y, 1);
    EXPECT_NEAR(int(grey & 255), y, 1);
    EXPECT_EQ(grey >> 24, 255u);

    auto onlyRed = solid(2, 2, 0x80FF0000);  // half transparent: alpha unchanged
    BitmapEffects::setGrayScale(onlyRed, 1, 0, 0);
    uint32_t p = onlyRed->getPixel32(0, 0);
    EXPECT_NEAR(int((p >> 16) & 255), y, 2);
    EXPECT_EQ((p >> 8) & 255, 0u);
    EXPECT_EQ(p & 255, 0u);
    EXPECT_NEAR(int(p >> 24), 0x80, 1);
}

TEST(BitmapEffects, BlurZeroChangesNothing) {
    auto b = solid(20, 20, 0xFF000000);
    b->fillRect({10, 0, 10, 20}, 0xFFFFFFFF);
    auto before = b->clone();
    BitmapEffects::blur(*b, 0);
    EXPECT_TRUE(std::equal(b->data(), b->data() + 400, before->data()));
    BitmapEffects::blur(*b, 4, 3);
    EXPECT_FALSE(std::equal(b->data(), b->data() + 400, before->data()));
}

TEST(BitmapEffects, Encoders) {
    auto src = solid(30, 20, 0xFF336699);
    auto png = BitmapEffects::createPNG(*src);
    auto back = platform::codec::decodeImage(png);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ((*back)->getPixel32(5, 5), 0xFF336699u);

    auto jpg = BitmapEffects::createJPG(*src, 90);
    ASSERT_GE(jpg.size(), 3u);
    EXPECT_EQ(platform::codec::sniffImageFormat(jpg), platform::codec::ImageFormat::Jpeg);

    platform::String b64 = BitmapEffects::createBase64(*src);
    EXPECT_EQ(b64.find(u'\n'), platform::String::npos);
    auto decoded = platform::codec::base64Decode(b64);
    ASSERT_TRUE(decoded.has_value());
    auto info = platform::codec::readImageInfo(*decoded);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->format, platform::codec::ImageFormat::Jpeg);
    EXPECT_EQ(info->width, 30);
}
