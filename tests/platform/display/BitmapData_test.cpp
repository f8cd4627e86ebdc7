/*
 * Checks how bitmaps store and return colours, how they treat coordinates and sizes out of range,
 * and how a Bitmap shows one. Colours go in and come out as plain ARGB.
 */
#include <gtest/gtest.h>

#include "platform/core/Error.h"
#include "platform/display/BitmapData.h"

using namespace platform;

TEST(BitmapData, PremultipliedStorageUnpremultipliedAccess) {
    BitmapData bd(4, 3, true, 0x00000000);
    EXPECT_EQ(bd.getPixel32(0, 0), 0u);
    bd.setPixel32(1, 1, 0x80FF8040);
    // Stored premultiplied, as Cairo wants it.
    EXPECT_EQ(bd.data()[1 * 4 + 1], 0x80804020u);
    uint32_t back = bd.getPixel32(1, 1);
    EXPECT_EQ(back >> 24, 0x80u);
    // Scaling down and back up rounds, so a channel may be off by one.
    EXPECT_NEAR(double((back >> 16) & 0xFF), 0xFF, 1);
    EXPECT_NEAR(double((back >> 8) & 0xFF), 0x80, 1);
    EXPECT_NEAR(double(back & 0xFF), 0x40, 1);
    bd.setPixel32(2, 2, 0x00FFFFFF);  // fully transparent keeps no colour
    EXPECT_EQ(bd.getPixel32(2, 2), 0u);
    EXPECT_EQ(bd.getPixel32(-1, 0), 0u);
    EXPECT_EQ(bd.getPixel32(4, 0), 0u);
    bd.setPixel32(9, 9, 0xFFFFFFFF);  // outside: ignored
    EXPECT_EQ(bd.getPixel(1, 1) >> 16, back >> 16 & 0xFF);
}

TEST(BitmapData, OpaqueBitmapsIgnoreAlpha) {
    BitmapData bd(2, 2, false, 0x00123456);
    EXPECT_EQ(bd.getPixel32(0, 0), 0xFF123456u);
    bd.setPixel32(1, 0, 0x10ABCDEF);
    EXPECT_EQ(bd.getPixel32(1, 0), 0xFFABCDEFu);
    bd.setPixel(0, 1, 0x010203);
    EXPECT_EQ(bd.getPixel32(0, 1), 0xFF010203u);
}

TEST(BitmapData, FillRectClipsToTheBitmap) {
    BitmapData bd(10, 10, true, 0);
    // The rectangle spans x from -5 to 3 and y from 8 to 58, which leaves columns 0 to 2 of rows 8
    // and 9.
    bd.fillRect({-5, 8, 8, 50}, 0xFF00FF00);
    EXPECT_EQ(bd.getPixel32(0, 9), 0xFF00FF00u);
    EXPECT_EQ(bd.getPixel32(2, 8), 0xFF00FF00u);
    EXPECT_EQ(bd.getPixel32(3, 8), 0u);
    EXPECT_EQ(bd.getPixel32(0, 7), 0u);
    auto copy = bd.clone();
    bd.fillRect(bd.rect(), 0);
    // The clone has its own pixels, so clearing the source leaves it alone.
    EXPECT_EQ(copy->getPixel32(0, 9), 0xFF00FF00u);
    bd.dispose();
    EXPECT_EQ(bd.width(), 0);
    EXPECT_EQ(bd.getPixel32(0, 0), 0u);
}

TEST(BitmapData, HostileSizesAreRefused) {
    EXPECT_THROW(BitmapData(100000, 100000), TextError);
    EXPECT_EQ(BitmapData(-3, 5).width(), 0);
    Bitmap bm(BitmapData::create(7, 9));
    EXPECT_EQ(bm.contentBounds(), (Rect{0, 0, 7, 9}));
    EXPECT_TRUE(bm.hitContent(6.5, 8.5));
    EXPECT_FALSE(Bitmap().hitContent(0, 0));
}
