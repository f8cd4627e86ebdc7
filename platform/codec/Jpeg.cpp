/*
 * Reads and writes JPEG through TurboJPEG, turning files into opaque 32-bit bitmaps and back. Each
 * entry point uses its own codec handle, so nothing is shared between calls. Decoding reads the
 * header, checks the size against the limits, settles the output size, and only then allocates the
 * bitmap and decompresses. The full-size decode is the reduced one asked for the whole picture.
 */
#include <turbojpeg.h>

#include "platform/codec/ImageDecoders.h"
#include "platform/core/Trace.h"

namespace platform::codec::detail {

namespace {
// Destroys the handle at scope exit, so the early returns below need no cleanup. Pass it by
// reference: a copy would destroy the same handle twice.
struct Handle {
    tjhandle h;
    explicit Handle(tjhandle handle) : h(handle) {}
    ~Handle() {
        if (h) tjDestroy(h);
    }
    std::string error() const { return std::string("JPEG: ") + tjGetErrorStr2(h); }
};

struct Header {
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
};

std::expected<Header, std::string> readHeader(const Handle& dec, std::span<const uint8_t> data) {
    Header hd;
    // unsigned long has 32 bits on Windows, so a longer size would be cut by the casts.
    if (data.size() > 0xFFFFFFFFu) return std::unexpected(std::string("JPEG: file too large"));
    if (tjDecompressHeader3(dec.h, data.data(), static_cast<unsigned long>(data.size()), &hd.width,
                            &hd.height, &hd.subsampling, &hd.colorspace) != 0)
        return std::unexpected(dec.error());
    return hd;
}
}  // namespace

// Stops after the header and takes no limits, so it can report the size of a picture that
// decodeJpeg would refuse.
std::expected<ImageInfo, std::string> jpegInfo(std::span<const uint8_t> data) {
    Handle dec(tjInitDecompress());
    if (!dec.h) return std::unexpected(std::string("JPEG: no decoder"));
    auto hd = readHeader(dec, data);
    if (!hd) return std::unexpected(hd.error());
    return ImageInfo{ImageFormat::Jpeg, hd->width, hd->height};
}

BitmapResult decodeJpeg(std::span<const uint8_t> data, const DecodeLimits& limits) {
    return decodeJpegReduced(data, 1, limits);
}

BitmapResult decodeJpegReduced(std::span<const uint8_t> data, double atLeast, const DecodeLimits& limits) {
    Handle dec(tjInitDecompress());
    if (!dec.h) return std::unexpected(std::string("JPEG: no decoder"));
    auto hd = readHeader(dec, data);
    if (!hd) return std::unexpected(hd.error());
    if (hd->width <= 0 || hd->height <= 0) return std::unexpected(std::string("JPEG: empty image"));
    // The cap is on the file's own size, whatever size it is decoded at.
    if (auto why = refusedSize(hd->width, hd->height, limits)) return std::unexpected(*why);

    // The smallest of the decoder's own reductions (1/2, 1/4, 1/8 ...) that keeps the asked
    // share of the picture; it skips most of the inverse transform's work.
    int outW = hd->width, outH = hd->height;
    if (atLeast < 1) {
        int count = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&count);
        double best = 1;
        for (int i = 0; factors && i < count; ++i) {
            const double f = double(factors[i].num) / factors[i].denom;
            // Keeps the smallest factor not below atLeast: of 1/2, 3/8 and 1/4, a share of 0.3
            // picks 3/8. The 1e-9 lets a share that rounding pushed just above a factor still
            // match it. If nothing qualifies, the full size stands.
            if (f > 1 || f >= best || f + 1e-9 < atLeast) continue;
            best = f;
            // TJSCALED rounds up, as the decoder does: 1001 pixels at 1/2 become 501.
            outW = TJSCALED(hd->width, factors[i]);
            outH = TJSCALED(hd->height, factors[i]);
        }
    }
    const uint64_t pixels = uint64_t(outW) * uint64_t(outH);
    // tjDecompress2 works out the reduction from the width and height it is given, so the scaled
    // size must go into them.
    hd->width = outW;
    hd->height = outH;

    auto bitmap = BitmapData::create(hd->width, hd->height, false, 0xFF000000);
    const bool cmyk = hd->colorspace == TJCS_CMYK || hd->colorspace == TJCS_YCCK;
    // Progressive files are limited in scans, so a crafted file cannot spin for minutes.
    const int flags = TJFLAG_LIMITSCANS;
    int rc;
    if (!cmyk) {
        rc = tjDecompress2(dec.h, data.data(), static_cast<unsigned long>(data.size()),
                           reinterpret_cast<unsigned char*>(bitmap->data()), hd->width, bitmap->stride(),
                           hd->height, TJPF_BGRA, flags);
    } else {
        // TurboJPEG does not convert CMYK to RGB, so the inks go to a buffer of their own, four
        // bytes a pixel.
        std::vector<uint8_t> raw(pixels * 4);
        rc = tjDecompress2(dec.h, data.data(), static_cast<unsigned long>(data.size()), raw.data(), hd->width,
                           hd->width * 4, hd->height, TJPF_CMYK, flags);
        // Inks are stored inverted in the (Adobe) files that use CMYK.
        uint32_t* p = bitmap->data();
        for (uint64_t i = 0; i < pixels; ++i) {
            const uint8_t* q = &raw[i * 4];
            uint32_t k = q[3];
            // With inverted inks 255 means no ink, so a colour is its ink times black over 255:
            // bytes 255, 128, 0 with k 128 give 128, 64, 0, the word 0xFF804000.
            p[i] = 0xFF000000u | (q[0] * k / 255) << 16 | (q[1] * k / 255) << 8 | (q[2] * k / 255);
        }
    }
    // A mere warning also makes the call return nonzero; the error code tells it from a real
    // failure.
    if (rc != 0) {
        if (tjGetErrorCode(dec.h) != TJERR_WARNING) return std::unexpected(dec.error());
        // A truncated or slightly damaged file still gives the rows it holds.
        warn("JPEG: " + std::string(tjGetErrorStr2(dec.h)) + "; showing the rows that could be read");
    }
    if (!cmyk) {
        uint32_t* p = bitmap->data();
        for (uint64_t i = 0; i < pixels; ++i) p[i] |= 0xFF000000u;
    }
    return bitmap;
}

std::expected<Bytes, std::string> writeJpeg(const BitmapData& bitmap, int quality) {
    const int w = bitmap.width(), h = bitmap.height();
    std::vector<uint32_t> straight(size_t(w) * h);
    const uint32_t* src = bitmap.data();
    // JPEG has no alpha: colours are restored to full strength and the alpha byte is then ignored
    // through TJPF_BGRX, with no blending over a background.
    for (size_t i = 0; i < straight.size(); ++i) straight[i] = unpremultiply(src[i]);
    Handle enc(tjInitCompress());
    if (!enc.h) return std::unexpected(std::string("JPEG: no encoder"));
    // A null buffer makes TurboJPEG allocate one, which Handle does not own, so both ways out call
    // tjFree.
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // Full chroma at high quality, where 4:2:0 would visibly smear coloured edges.
    const int sampling = quality >= 90 ? TJSAMP_444 : TJSAMP_420;
    if (tjCompress2(enc.h, reinterpret_cast<const unsigned char*>(straight.data()), w, w * 4, h, TJPF_BGRX,
                    &buf, &size, sampling, quality, 0) != 0) {
        std::string err = enc.error();
        tjFree(buf);
        return std::unexpected(err);
    }
    Bytes out(buf, buf + size);
    tjFree(buf);
    return out;
}

}  // namespace platform::codec::detail
