/*
 * Picks a decoder by an image's leading bytes and passes its bitmap or error text back, with the
 * caller's limits handed on to the decoder. Encoding goes the other way, refusing empty bitmaps
 * before the format writers run. Size checks shared by the decoders, header reading, EXIF
 * orientation and the conversion between straight and premultiplied colour are here too.
 * Orientation is not applied while decoding: a caller reads the tag with exifOrientation and
 * passes it to orientUpright.
 */
#include "platform/codec/Image.h"

#include <algorithm>
#include <cstring>

#include <libexif/exif-data.h>

#include "platform/codec/ImageDecoders.h"

namespace platform::codec {

namespace detail {
std::string tooLarge(uint64_t width, uint64_t height, uint64_t cap) {
    return "image of " + std::to_string(width) + "x" + std::to_string(height) +
           " pixels is above the limit of " + std::to_string(cap) + " pixels";
}

// Gives the reason for a refusal, or nullopt when the size is acceptable; a zero side is accepted,
// so callers deal with empty images themselves. The product is exact for sides below 2^32.
std::optional<std::string> refusedSize(uint64_t width, uint64_t height, const DecodeLimits& limits) {
    // A caller can lower the cap but not raise it above what BitmapData allows.
    uint64_t cap = std::min<uint64_t>(limits.maxPixels, BitmapData::kMaxPixels);
    if (width * height > cap) return tooLarge(width, height, cap);
    // A long, thin image can stay under the pixel cap and still have too long a side.
    if (width > uint64_t(BitmapData::kMaxSide) || height > uint64_t(BitmapData::kMaxSide))
        return "image of " + std::to_string(width) + "x" + std::to_string(height) + " pixels has a side above " +
               std::to_string(BitmapData::kMaxSide) + " pixels";
    return std::nullopt;
}
}  // namespace detail

// Each length test comes before the bytes are read, so short or empty data gives Unknown. A match
// covers the signature only and says nothing about the rest of the file.
ImageFormat sniffImageFormat(std::span<const uint8_t> d) {
    static const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (d.size() >= 8 && std::memcmp(d.data(), png, 8) == 0) return ImageFormat::Png;
    if (d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return ImageFormat::Jpeg;
    if (d.size() >= 6 && std::memcmp(d.data(), "GIF8", 4) == 0 && (d[4] == '7' || d[4] == '9') && d[5] == 'a')
        return ImageFormat::Gif;
    return ImageFormat::Unknown;
}

const char* formatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::Png:
            return "PNG";
        case ImageFormat::Jpeg:
            return "JPEG";
        case ImageFormat::Gif:
            return "GIF";
        case ImageFormat::Unknown:
            break;
    }
    return "unknown";
}

std::expected<ImageInfo, std::string> readImageInfo(std::span<const uint8_t> d) {
    ImageInfo info;
    info.format = sniffImageFormat(d);
    // Doesn't check the length, so callers must have tested it. The bytes are widened first
    // because shifting a promoted int by 24 could reach the sign bit.
    auto be32 = [&](size_t i) {
        return uint32_t(d[i]) << 24 | uint32_t(d[i + 1]) << 16 | uint32_t(d[i + 2]) << 8 | d[i + 3];
    };
    switch (info.format) {
        case ImageFormat::Png:
            // After the 8-byte signature come a 4-byte chunk length and the type at 12, then the
            // width at 16 and the height at 20, hence 24 bytes.
            if (d.size() < 24 || std::memcmp(d.data() + 12, "IHDR", 4) != 0)
                return std::unexpected(std::string("PNG without a header"));
            // Larger values would not fit the int fields.
            if (be32(16) > 0x7FFFFFFF || be32(20) > 0x7FFFFFFF)
                return std::unexpected(std::string("PNG size out of range"));
            info.width = int(be32(16));
            info.height = int(be32(20));
            return info;
        case ImageFormat::Gif:
            if (d.size() < 10) return std::unexpected(std::string("GIF without a header"));
            // Low byte first: 0x20 0x03 is 0x0320, or 800. This is the screen size, and a zero is
            // reported as it stands, while decodeGif falls back to the first image's extent.
            info.width = d[6] | d[7] << 8;
            info.height = d[8] | d[9] << 8;
            return info;
        case ImageFormat::Jpeg:
            return detail::jpegInfo(d);
        case ImageFormat::Unknown:
            break;
    }
    return std::unexpected(std::string("unknown image format"));
}

std::expected<std::shared_ptr<BitmapData>, std::string> decodeImage(std::span<const uint8_t> data,
                                                                    const DecodeLimits& limits) {
    switch (sniffImageFormat(data)) {
        case ImageFormat::Png:
            return detail::decodePng(data, limits);
        case ImageFormat::Jpeg:
            return detail::decodeJpeg(data, limits);
        case ImageFormat::Gif: {
            auto frames = detail::decodeGif(data, limits, true);
            if (!frames) return std::unexpected(frames.error());
            // Relies on decodeGif never succeeding with an empty list.
            return frames->front().bitmap;
        }
        case ImageFormat::Unknown:
            break;
    }
    return std::unexpected(std::string("unknown image format"));
}

std::expected<std::shared_ptr<BitmapData>, std::string> decodeImageReduced(std::span<const uint8_t> data,
                                                                           double atLeast,
                                                                           const DecodeLimits& limits) {
    // Other formats ignore atLeast and come back at full size, so callers must read the real size
    // from the bitmap.
    if (atLeast < 1 && sniffImageFormat(data) == ImageFormat::Jpeg)
        return detail::decodeJpegReduced(data, atLeast, limits);
    return decodeImage(data, limits);
}

std::expected<std::vector<AnimationFrame>, std::string> decodeFrames(std::span<const uint8_t> data,
                                                                     const DecodeLimits& limits) {
    if (sniffImageFormat(data) == ImageFormat::Gif) return detail::decodeGif(data, limits, false);
    auto one = decodeImage(data, limits);
    if (!one) return std::unexpected(one.error());
    return std::vector<AnimationFrame>{{*one, 0}};
}

std::expected<Bytes, std::string> encodePng(const BitmapData& bitmap, bool fast) {
    if (bitmap.width() <= 0 || bitmap.height() <= 0) return std::unexpected(std::string("empty bitmap"));
    return detail::writePng(bitmap, fast);
}

std::expected<Bytes, std::string> encodeJpeg(const BitmapData& bitmap, int quality) {
    if (bitmap.width() <= 0 || bitmap.height() <= 0) return std::unexpected(std::string("empty bitmap"));
    // A quality of 0 becomes 1, and 250 becomes 100.
    return detail::writeJpeg(bitmap, std::clamp(quality, 1, 100));
}

std::optional<int> exifOrientation(std::span<const uint8_t> data) {
    // The size test keeps the cast to unsigned from cutting the length short.
    if (sniffImageFormat(data) != ImageFormat::Jpeg || data.size() > 0xFFFFFFFFu) return std::nullopt;
    ExifData* ed = exif_data_new_from_data(data.data(), unsigned(data.size()));
    if (!ed) return std::nullopt;
    std::optional<int> result;
    ExifEntry* entry = exif_data_get_entry(ed, EXIF_TAG_ORIENTATION);
    // The type and size are checked because the next call reads two bytes from the entry, in the
    // byte order the EXIF block declares.
    if (entry && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->size >= 2) {
        int v = exif_get_short(entry->data, exif_data_get_byte_order(ed));
        if (v >= 1 && v <= 8) result = v;
    }
    // The entry belongs to ed, so the value has to be taken out before this release.
    exif_data_unref(ed);
    return result;
}

// Walks the output and computes which source pixel each position shows, so every output pixel is
// written exactly once. Pixels are copied unchanged and stay premultiplied.
std::shared_ptr<BitmapData> orientUpright(const BitmapData& src, int orientation) {
    const int w = src.width(), h = src.height();
    // Orientations 5 to 8 exchange rows and columns, so the output's width is the source's height.
    const bool swap = orientation >= 5 && orientation <= 8;
    auto out = BitmapData::create(swap ? h : w, swap ? w : h, src.transparent(), 0);
    const uint32_t* s = src.data();
    uint32_t* d = out->data();
    const int ow = out->width(), oh = out->height();
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
                case 2:
                    sx = w - 1 - x;
                    break;
                case 3:
                    sx = w - 1 - x;
                    sy = h - 1 - y;
                    break;
                case 4:
                    sy = h - 1 - y;
                    break;
                case 5:
                    sx = y;
                    sy = x;
                    break;
                // A quarter turn clockwise. For a 4x3 source the output is 3x4: output (0,0) reads
                // source (0,2), the bottom left, and output (2,0) reads source (0,0).
                case 6:
                    sx = y;
                    sy = h - 1 - x;
                    break;
                case 7:
                    sx = w - 1 - y;
                    sy = h - 1 - x;
                    break;
                // A quarter turn the other way: with the same 4x3 source, output (0,0) reads
                // (3,0), the top right.
                case 8:
                    sx = w - 1 - y;
                    sy = x;
                    break;
                default:
                    break;
            }
            d[size_t(y) * ow + x] = s[size_t(sy) * w + sx];
        }
    return out;
}

// Adding 127 before dividing by 255 rounds to the nearest value: 200 at alpha 128 gives 25727 /
// 255 = 100. At alpha 0 the colour is lost, as no channel can hold it.
uint32_t premultiply(uint32_t argb) {
    uint32_t a = argb >> 24;
    if (a == 255) return argb;
    if (a == 0) return 0;
    auto ch = [a](uint32_t c) { return (c * a + 127) / 255; };
    return a << 24 | ch((argb >> 16) & 0xFF) << 16 | ch((argb >> 8) & 0xFF) << 8 | ch(argb & 0xFF);
}

// Not an exact inverse: 100 at alpha 128 gives (25500 + 64) / 128 = 199, where premultiply may
// have started from 200. The alpha 0 case returns early, which also avoids a division by zero.
uint32_t unpremultiply(uint32_t argb) {
    uint32_t a = argb >> 24;
    if (a == 255) return argb;
    if (a == 0) return 0;
    // A channel above its alpha would exceed a byte and spill into its neighbour: 200 at alpha 100
    // works out as 510 and is held at 255.
    auto ch = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return a << 24 | ch((argb >> 16) & 0xFF) << 16 | ch((argb >> 8) & 0xFF) << 8 | ch(argb & 0xFF);
}

}  // namespace platform::codec
