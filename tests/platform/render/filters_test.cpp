/*
 * Applies blur and colour matrix filters to small bitmaps in place and reads the pixels back. The
 * blur tests check reach, total alpha and the premultiplied form through the raw data, and that
 * unusable sizes leave the picture alone. The matrix test works through getPixel32 and setPixel32,
 * which deal in unpremultiplied colours, and allows for the rounding this brings.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "platform/render/Filters.h"

using namespace platform;

namespace {
// Adds up the top byte of every pixel. A blur moves alpha around but should hardly change this
// sum.
uint64_t alphaSum(const BitmapData& b) {
    uint64_t s = 0;
    for (int i = 0; i < b.width() * b.height(); ++i) s += b.data()[i] >> 24;
    return s;
}
}  // namespace

TEST(Blur, SpreadsAPointKeepingItsWeightAndStaysPremultiplied) {
    struct Case {
        double bx, by;
        int quality;
        int spreadX, spreadY;  // how far from the centre pixels get covered
    };
    // The reach is half the blur size times the quality: 4 at quality 1 gives 2, 4 at quality 3
    // gives 6, and 0 leaves that axis alone.
    for (Case c : {Case{4, 4, 1, 2, 2}, Case{8, 2, 1, 4, 1}, Case{4, 4, 3, 6, 6}, Case{4, 0, 1, 2, 0}}) {
        BitmapData b(31, 31, true, 0);
        for (int y = 13; y <= 17; ++y)
            for (int x = 13; x <= 17; ++x) b.setPixel32(x, y, 0xFFFF8000);
        uint64_t before = alphaSum(b);
        applyFilter(b, BlurFilter{c.bx, c.by, c.quality});
        SCOPED_TRACE(testing::Message() << c.bx << "x" << c.by << " q" << c.quality);
        EXPECT_NEAR(double(alphaSum(b)), double(before), before * 0.03);
        // The square ends 2 pixels from its centre at 15. With a reach of 2, pixel 19 must be
        // touched and pixel 20 must not. Even a reach of 6 stays inside the 31 pixels, so no alpha
        // is lost at the border.
        EXPECT_GT(b.getPixel32(15 + 2 + c.spreadX, 15) >> 24, 0u);
        EXPECT_EQ(b.getPixel32(15 + 2 + c.spreadX + 1, 15) >> 24, 0u);
        EXPECT_GT(b.getPixel32(15, 15 + 2 + c.spreadY) >> 24, 0u);
        EXPECT_EQ(b.getPixel32(15, 15 + 2 + c.spreadY + 1) >> 24, 0u);
        for (int i = 0; i < 31 * 31; ++i) {
            uint32_t p = b.data()[i], a = p >> 24;
            // In premultiplied form no colour channel may exceed its alpha.
            ASSERT_LE((p >> 16) & 0xFF, a);
            ASSERT_LE((p >> 8) & 0xFF, a);
            ASSERT_LE(p & 0xFF, a);
        }
    }
}

TEST(Blur, NothingToDoForZeroOrHostileSizes) {
    for (BlurFilter f : {BlurFilter{0, 0, 1}, BlurFilter{4, 4, 0}, BlurFilter{-3, -3, 1},
                         BlurFilter{std::numeric_limits<double>::quiet_NaN(), 1, 1}}) {
        BitmapData b(5, 5, true, 0);
        b.setPixel32(2, 2, 0xFF0000FF);
        applyFilter(b, f);
        EXPECT_EQ(b.getPixel32(2, 2), 0xFF0000FFu);
        EXPECT_EQ(b.getPixel32(1, 2), 0u);
    }
    BitmapData huge(3, 3, true, 0xFFFFFFFF);
    applyFilter(huge, BlurFilter{1e12, 1e12, 99});  // clamped, finishes at once
    // Transparent surroundings are blended in, so even the centre loses alpha.
    EXPECT_LT(huge.getPixel32(1, 1) >> 24, 0xFFu);
}

TEST(ColorMatrix, MapsUnpremultipliedChannels) {
    struct Case {
        std::array<double, 20> m;
        uint32_t in, out;
    };
    // Four rows for red, green, blue and alpha out, each with four factors and an offset in units
    // of 0 to 255.
    const std::array<double, 20> identity{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    const std::array<double, 20> swapRB{0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    const std::array<double, 20> halfAlpha{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.5, 0};
    const std::array<double, 20> brighten{1, 0, 0, 0, 100, 0, 1, 0, 0, 100, 0, 0, 1, 0, 100, 0, 0, 0, 1, 0};
    const std::array<double, 20> showHidden{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 255};
    // Brighten takes red 200 + 100 to 300, clamped to 255, green 10 + 100 to 0x6E and blue to
    // 0x64. Half alpha turns 255 into about 0x80 and leaves the colours.
    for (Case c : {Case{identity, 0x80336699, 0x80336699}, Case{swapRB, 0xFF112233, 0xFF332211},
                   Case{halfAlpha, 0xFF204060, 0x80204060}, Case{brighten, 0xFFC80A00, 0xFFFF6E64},
                   Case{showHidden, 0x00000000, 0xFF000000}}) {
        BitmapData b(2, 1, true, 0);
        b.setPixel32(0, 0, c.in);
        b.setPixel32(1, 0, c.in);
        applyFilter(b, ColorMatrixFilter{c.m});
        for (int x = 0; x < 2; ++x) {
            uint32_t got = b.getPixel32(x, 0);
            for (int s = 0; s < 32; s += 8)
                EXPECT_NEAR(double((got >> s) & 0xFF), double((c.out >> s) & 0xFF), 2)
                    << std::hex << c.in << " -> " << got << " expected " << c.out;
        }
    }
}
