/*
 * Runs the image codec on fixture files, on byte arrays built in place and on its own encoded
 * output. Decoding returns either a bitmap or an error text, so the tests check the result before
 * they touch pixels. Expected colours are straight ARGB; lossy formats are compared with a
 * tolerance per channel. Limits on pixels, sides and frames are tested from both sides where that
 * is cheap.
 */
#include "platform/codec/Image.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/core/Trace.h"
#include "tests/support/ManyFrameGif.h"

using namespace platform;
using namespace platform::codec;

namespace {

Bytes fixture(const char* name) {
    std::ifstream f(std::string(VELANDRA_SOURCE_DIR) + "/tests/fixtures/codec/" + name, std::ios::binary);
    // An EXPECT, because ASSERT cannot be used in a function that returns a value. A missing file
    // then yields empty bytes.
    EXPECT_TRUE(f.good()) << name;
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

std::shared_ptr<BitmapData> decoded(const char* name) {
    Bytes data = fixture(name);
    auto bmp = decodeImage(data);
    EXPECT_TRUE(bmp.has_value()) << name << ": " << (bmp ? "" : bmp.error());
    return bmp ? *bmp : BitmapData::create(1, 1);
}

// Channels of two straight ARGB colours are within tolerance of each other.
::testing::AssertionResult near(uint32_t got, uint32_t want, int tolerance) {
    // Takes blue, green, red and alpha in turn. Comparing the packed numbers would make a small
    // step in alpha look like a huge difference.
    for (int shift = 0; shift < 32; shift += 8) {
        int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << got << " is not near 0x" << want;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(ImageFormat, SniffedByMagicBytes) {
    EXPECT_EQ(sniffImageFormat(fixture("rgba.png")), ImageFormat::Png);
    EXPECT_EQ(sniffImageFormat(fixture("halves.jpg")), ImageFormat::Jpeg);
    EXPECT_EQ(sniffImageFormat(fixture("anim.gif")), ImageFormat::Gif);
    // Besides empty and unrelated data, these are true beginnings of the GIF, JPEG and PNG
    // signatures, cut too short to decide.
    const Bytes others[] = {
        {}, {'G', 'I', 'F', '8'}, {0xFF, 0xD8}, {'<', 'h', 't', 'm', 'l', '>'}, {0x89, 'P', 'N', 'G'}};
    for (const Bytes& b : others) EXPECT_EQ(sniffImageFormat(b), ImageFormat::Unknown);
    auto info = readImageInfo(fixture("halves.jpg"));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->width, 16);
    EXPECT_EQ(info->height, 8);
}

TEST(ImageDecode, PngPixelsComeOutExactly) {
    auto rgba = decoded("rgba.png");
    ASSERT_EQ(rgba->width(), 3);
    ASSERT_EQ(rgba->height(), 2);
    EXPECT_TRUE(rgba->transparent());
    EXPECT_EQ(rgba->getPixel32(0, 0), 0xFFFF0000u);
    EXPECT_EQ(rgba->getPixel32(1, 0), 0xFF00FF00u);
    EXPECT_EQ(rgba->getPixel32(2, 0), 0xFF0000FFu);
    EXPECT_EQ(rgba->getPixel32(0, 1), 0x80FFFFFFu);
    EXPECT_EQ(rgba->getPixel32(1, 1), 0x00000000u);
    EXPECT_EQ(rgba->getPixel32(2, 1), 0xFFFFFF00u);
    // Index 3 is 1 * 3 + 0, the pixel at (0, 1). White at alpha 0x80 has each channel scaled to
    // 255 * 128 / 255 = 128, which is 0x80.
    EXPECT_EQ(rgba->data()[3], 0x80808080u);  // stored premultiplied

    auto grey = decoded("gray16.png");
    EXPECT_FALSE(grey->transparent());
    EXPECT_EQ(grey->getPixel32(0, 0), 0xFF000000u);
    EXPECT_TRUE(near(grey->getPixel32(1, 0), 0xFF808080u, 1));  // no gamma change
    EXPECT_EQ(grey->getPixel32(2, 0), 0xFFFFFFFFu);

    auto pal = decoded("palette.png");
    EXPECT_TRUE(pal->transparent());
    // Looks at alpha alone, since a fully transparent pixel has no colour worth comparing.
    EXPECT_EQ(pal->getPixel32(0, 0) >> 24, 0u);
    EXPECT_EQ(pal->getPixel32(1, 0), 0xFF0000FFu);
}

TEST(ImageDecode, JpegIsNearItsSource) {
    auto jpg = decoded("halves.jpg");
    ASSERT_EQ(jpg->width(), 16);
    ASSERT_EQ(jpg->height(), 8);
    EXPECT_FALSE(jpg->transparent());
    // The samples lie well inside the two halves, as JPEG smears colours near an edge. The CMYK
    // file below gets a wider tolerance because converting from inks shifts colours further.
    EXPECT_TRUE(near(jpg->getPixel32(2, 4), 0xFFFF0000u, 8));
    EXPECT_TRUE(near(jpg->getPixel32(13, 4), 0xFF0000FFu, 8));

    auto cmyk = decoded("cmyk.jpg");
    ASSERT_EQ(cmyk->width(), 16);
    EXPECT_TRUE(near(cmyk->getPixel32(2, 4), 0xFFFF0000u, 40));
    EXPECT_TRUE(near(cmyk->getPixel32(13, 4), 0xFF0000FFu, 40));
}

TEST(ImageDecode, GifFramesFollowTheirDisposal) {
    auto frames = decodeFrames(fixture("anim.gif"));
    ASSERT_TRUE(frames.has_value()) << frames.error();
    ASSERT_EQ(frames->size(), 3u);
    const uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, T = 0;
    // Each row is the full 4 x 4 canvas after that frame, row by row, not just the patch the frame
    // stores. Entry 6 is therefore pixel (6 % 4, 6 / 4) = (2, 1).
    const uint32_t expected[3][16] = {
        {R, R, B, B, R, R, B, B, R, R, B, B, R, R, B, B},
        {R, R, B, B, R, G, B, B, R, G, G, B, R, R, B, B},  // (2,1) is transparent in the frame: blue shows
        {G, R, B, B, R, T, T, B, R, T, T, B, R, R, B, B},  // the second frame's area was cleared
    };
    const int delays[] = {100, 200, 50};
    for (size_t f = 0; f < 3; ++f) {
        const auto& bmp = *(*frames)[f].bitmap;
        ASSERT_EQ(bmp.width(), 4);
        ASSERT_EQ(bmp.height(), 4);
        EXPECT_EQ((*frames)[f].delayMs, delays[f]);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(bmp.getPixel32(i % 4, i / 4), expected[f][i]) << "frame " << f << " pixel " << i;
    }
    // decodeImage gives the first frame only.
    auto first = decoded("anim.gif");
    EXPECT_EQ(first->getPixel32(1, 1), R);

    auto inter = decoded("interlaced.gif");
    // Interlaced GIFs store rows in four passes: 0, then 4, then 2 and 6, then the odd ones. A
    // decoder that wrote them in stored order would break this repeating pattern.
    const uint32_t rows[] = {0xFF000000, R, G, B};
    for (int y = 0; y < 8; ++y) EXPECT_EQ(inter->getPixel32(1, y), rows[y % 4]) << "row " << y;
}

TEST(ImageDecode, PixelCapRejectsOversizedHeaders) {
    for (const char* name : {"huge-header.png", "huge-header.jpg"}) {
        auto r = decodeImage(fixture(name));
        ASSERT_FALSE(r.has_value()) << name;
        EXPECT_NE(r.error().find("limit"), std::string::npos) << r.error();
    }
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x40, 0x1F, 0x40, 0x1F, 0, 0, 0};  // 8000 x 8000
    EXPECT_FALSE(decodeImage(gif).has_value());

    DecodeLimits tight;
    // The image has 3 x 2 = 6 pixels, so a cap of 5 refuses it and a cap of 6 lets it through: the
    // limit is inclusive.
    tight.maxPixels = 5;
    EXPECT_FALSE(decodeImage(fixture("rgba.png"), tight).has_value());
    tight.maxPixels = 6;
    EXPECT_TRUE(decodeImage(fixture("rgba.png"), tight).has_value());

    // The budget for all frames of an animation keeps the frames that fit, and says so.
    TraceCapture log;
    DecodeLimits budget;
    // Each frame takes 4 x 4 = 16 pixels, so 32 pays for two frames and the third would need 48.
    budget.maxTotalPixels = 32;
    auto frames = decodeFrames(fixture("anim.gif"), budget);
    ASSERT_TRUE(frames.has_value());
    EXPECT_EQ(frames->size(), 2u);
    EXPECT_TRUE(log.contains("pixel limit"));
}

// Within the pixel cap but longer than a bitmap may be: refused, never thrown.
TEST(ImageDecode, SidesLongerThanABitmapAreRefused) {
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x40, 0x9C, 0x01, 0x00, 0, 0, 0};  // 40000 x 1
    Bytes jpeg = fixture("halves.jpg");
    // Looks for the frame header marker, where height and width start 5 and 7 bytes after the
    // 0xFF. The bound i + 8 keeps the last byte written inside the data.
    for (size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = 0x00, jpeg[i + 6] = 0x01;  // height 1
            jpeg[i + 7] = 0x9C, jpeg[i + 8] = 0x40;  // width 40000
            break;
        }
    auto png = encodePng(*BitmapData::create(1, 1));
    ASSERT_TRUE(png.has_value());
    Bytes longPng = *png;
    // The width starts at byte 16, after the 8-byte signature, the chunk length and the chunk
    // type. PNG and JPEG store 40000 = 0x9C40 high byte first, GIF low byte first.
    longPng[16] = 0, longPng[17] = 0, longPng[18] = 0x9C, longPng[19] = 0x40;  // IHDR width 40000
    uint32_t crc = 0xFFFFFFFFu;  // the IHDR chunk's CRC over its type and data
    // Bytes 12 to 28 are the 4 type bytes and 13 data bytes. With a stale checksum the file could
    // be refused for that instead of for its width.
    for (size_t i = 12; i < 29; ++i) {
        crc ^= longPng[i];
        // The factor 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int k = 0; k < 4; ++k) longPng[29 + k] = uint8_t(crc >> (24 - 8 * k));
    for (const Bytes* data : {&gif, &jpeg, &longPng}) {
        std::expected<std::shared_ptr<BitmapData>, std::string> r;
        ASSERT_NO_THROW(r = decodeImage(*data));
        ASSERT_FALSE(r.has_value());
        EXPECT_NE(r.error().find("side above 32767"), std::string::npos) << r.error();
    }
}

TEST(ImageDecode, DamagedFilesFailCleanly) {
    for (const char* name : {"rgba.png", "halves.jpg", "anim.gif"}) {
        Bytes data = fixture(name);
        // Seven bytes hold a whole GIF signature but not the 8-byte one of PNG.
        for (size_t keep : {size_t(0), size_t(7), data.size() / 2}) {
            Bytes cut(data.begin(), data.begin() + long(keep));
            auto r = decodeFrames(cut);
            if (r) {
                EXPECT_FALSE(r->empty());  // a truncated JPEG may still give its rows
            }
        }
    }
    EXPECT_FALSE(decodeImage(Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}).has_value());
}

TEST(ImageEncode, PngAndJpegReadBack) {
    auto src = BitmapData::create(4, 3, true, 0);
    src->setPixel32(0, 0, 0xFFFF0000);
    src->setPixel32(1, 0, 0x8000FF00);
    src->setPixel32(2, 0, 0x00000000);
    src->setPixel32(3, 2, 0xFF123456);
    auto png = encodePng(*src);
    ASSERT_TRUE(png.has_value()) << png.error();
    EXPECT_EQ(sniffImageFormat(*png), ImageFormat::Png);
    auto back = decodeImage(*png);
    ASSERT_TRUE(back.has_value());
    // Half-transparent colours may be off by a little after the round trip through premultiplied
    // storage, while the opaque pixel below must match exactly.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(near((*back)->getPixel32(x, y), src->getPixel32(x, y), 2)) << x << "," << y;
    EXPECT_EQ((*back)->getPixel32(0, 0), 0xFFFF0000u);

    auto opaque = BitmapData::create(32, 16, false, 0xFF2060A0);
    for (int q : {10, 90, 100}) {
        auto jpg = encodeJpeg(*opaque, q);
        ASSERT_TRUE(jpg.has_value());
        EXPECT_EQ(sniffImageFormat(*jpg), ImageFormat::Jpeg);
        auto j = decodeImage(*jpg);
        ASSERT_TRUE(j.has_value());
        EXPECT_EQ((*j)->width(), 32);
        EXPECT_TRUE(near((*j)->getPixel32(5, 5), 0xFF2060A0u, q < 50 ? 16 : 6)) << q;
    }
    EXPECT_LT(encodeJpeg(*opaque, 10)->size(), encodeJpeg(*opaque, 100)->size());
    EXPECT_FALSE(encodePng(*BitmapData::create(0, 0)).has_value());
}

TEST(Exif, OrientationTagIsRead) {
    EXPECT_EQ(exifOrientation(fixture("exif6.jpg")), 6);
    EXPECT_EQ(exifOrientation(fixture("halves.jpg")), std::nullopt);
    EXPECT_EQ(exifOrientation(fixture("rgba.png")), std::nullopt);
    EXPECT_EQ(exifOrientation(Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00}), std::nullopt);
    // The tagged file still decodes as stored.
    EXPECT_EQ(decoded("exif6.jpg")->width(), 16);
}

TEST(Exif, OrientUprightMovesTheCornerWhereTheTagSays) {
    auto src = BitmapData::create(3, 2, true, 0xFF000000);
    src->setPixel32(0, 0, 0xFFFFFFFF);  // mark the stored top-left corner
    // Orientations 5 to 8 swap the sides, so the 3 x 2 source becomes 2 wide. For 6, a clockwise
    // quarter turn, the stored top-left corner ends up at the top right, (1, 0).
    struct {
        int orientation, width, x, y;
    } cases[] = {{1, 3, 0, 0}, {2, 3, 2, 0}, {3, 3, 2, 1}, {4, 3, 0, 1},
                 {5, 2, 0, 0}, {6, 2, 1, 0}, {7, 2, 1, 2}, {8, 2, 0, 2}};
    for (const auto& c : cases) {
        auto out = orientUpright(*src, c.orientation);
        EXPECT_EQ(out->width(), c.width) << c.orientation;
        // With the width already checked, an area of 6 settles the height.
        EXPECT_EQ(out->width() * out->height(), 6);
        EXPECT_EQ(out->getPixel32(c.x, c.y), 0xFFFFFFFFu) << "orientation " << c.orientation;
    }
}

TEST(ImageDecode, GifFramesStopAtTheFrameCap) {
    std::string gif = testgif::manyFrameGif(10, 3);
    // A view into gif, which must outlive both decodes.
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(gif.data()), gif.size());
    auto all = decodeFrames(bytes);
    ASSERT_TRUE(all.has_value()) << all.error();
    ASSERT_EQ(all->size(), 10u);
    DecodeLimits caps;
    caps.maxFrames = 4;
    TraceCapture log;
    auto cut = decodeFrames(bytes, caps);
    ASSERT_TRUE(cut.has_value());
    ASSERT_EQ(cut->size(), 4u);
    EXPECT_TRUE(log.contains("GIF: more than 4 frames; playing the first 4"));
    for (size_t i = 0; i < 4; ++i) {
        // GIF counts delays in hundredths of a second, so 3 becomes 30 ms.
        EXPECT_EQ((*cut)[i].delayMs, 30);
        EXPECT_EQ((*cut)[i].bitmap->getPixel32(0, 0), i % 2 ? 0xFFFFFFFFu : 0xFF000000u) << i;
    }
}
