/*
 * Converts between PNG and 32-bit bitmaps with libpng's simplified API. Reading goes in two
 * stages, header then pixels, with the size check between them so that a huge picture is refused
 * before its bitmap is allocated. PNG stores straight alpha and the bitmap premultiplied colours,
 * so both directions convert.
 */
#include <cstring>

#include <png.h>

#include "platform/codec/ImageDecoders.h"

namespace platform::codec::detail {

namespace {
// Releases libpng's state on each way out of decodePng, such as a refused size after the header.
// The image must be zeroed before the guard is made, since freeing looks at its fields.
struct ImageGuard {
    png_image* image;
    ~ImageGuard() { png_image_free(image); }
};
}  // namespace

BitmapResult decodePng(std::span<const uint8_t> data, const DecodeLimits& limits) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ImageGuard guard{&image};
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        return std::unexpected(std::string("PNG: ") + image.message);
    // 16-bit files without gamma information are taken as sRGB, as browsers do (libpng would
    // take them as linear and brighten them). Read when finishing, so set after the header.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    uint64_t pixels = uint64_t(image.width) * image.height;
    if (image.width == 0 || image.height == 0) return std::unexpected(std::string("PNG: empty image"));
    (void)pixels;
    if (auto why = refusedSize(image.width, image.height, limits)) return std::unexpected(*why);

    // Little-endian BGRA bytes are the 0xAARRGGBB words BitmapData keeps.
    const bool transparent = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;  // alpha channel or tRNS
    image.format = PNG_FORMAT_BGRA;
    auto bitmap = BitmapData::create(int(image.width), int(image.height), transparent, 0);
    if (!png_image_finish_read(&image, nullptr, bitmap->data(), png_int_32(bitmap->stride()), nullptr))
        return std::unexpected(std::string("PNG: ") + image.message);
    uint32_t* p = bitmap->data();
    for (uint64_t i = 0; i < pixels; ++i) p[i] = premultiply(p[i]);
    return bitmap;
}

std::expected<Bytes, std::string> writePng(const BitmapData& bitmap, bool fast) {
    const int w = bitmap.width(), h = bitmap.height();
    const bool alpha = bitmap.transparent();
    const int channels = alpha ? 4 : 3;
    std::vector<uint8_t> rows(size_t(w) * h * channels);
    const uint32_t* src = bitmap.data();
    for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
        // An opaque bitmap is written without alpha, so its words need no conversion: 0xFF102030
        // becomes the bytes 30 20 10 in hex.
        uint32_t c = alpha ? unpremultiply(src[i]) : src[i];
        uint8_t* d = &rows[i * channels];
        d[0] = uint8_t(c);
        d[1] = uint8_t(c >> 8);
        d[2] = uint8_t(c >> 16);
        if (alpha) d[3] = uint8_t(c >> 24);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    if (fast) image.flags |= PNG_IMAGE_FLAG_FAST;
    png_alloc_size_t size = 0;
    // With no buffer this call only works out the size; the second one writes. A row stride of 0
    // means tightly packed rows.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rows.data(), 0, nullptr))
        return std::unexpected(std::string("PNG: ") + image.message);
    Bytes out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rows.data(), 0, nullptr))
        return std::unexpected(std::string("PNG: ") + image.message);
    out.resize(size);
    return out;
}

}  // namespace platform::codec::detail
