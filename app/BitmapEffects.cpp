/*
 * Turns each request into a colour matrix, a blur or a transform and leaves the pixel work to the
 * platform's filters, renderer and encoders. Grey scale and blur change the bitmap they are given,
 * while resizing and rotation draw the source through a matrix into a new one. Their sizes become
 * whole pixels in one helper, and nothing is drawn when the result is empty. Base64 text is made
 * from the JPEG bytes, so a failed encode reaches it as empty input.
 */
#include "app/BitmapEffects.h"

#include <array>
#include <cmath>
#include <numbers>

#include "platform/codec/Digest.h"
#include "platform/codec/Image.h"
#include "platform/core/Trace.h"
#include "platform/render/Filters.h"
#include "platform/render/Renderer.h"

using platform::BitmapData;
using platform::Bytes;

namespace {

// New bitmaps take whole pixels; nonsense sizes become empty ones.
int pixels(double v) {
    // The negated test also catches NaN, for which a plain v <= 0 would be false.
    if (!(v > 0)) return 0;
    // Capped before the cast, since converting a double outside the range of int is undefined.
    if (v > 1e9) return 1'000'000'000;
    return int(v);
}

}  // namespace

std::shared_ptr<BitmapData> BitmapEffects::setGrayScale(std::shared_ptr<BitmapData> obj, double RedPercent,
                                                        double GreenPercent, double BluePercent) {
    if (!obj) return obj;
    // The weights add up to 1, so white stays white when the percents are 1. The three colour rows
    // hold the same weighted sum, each scaled by its own percent, so unequal percents tint the
    // grey. The last row keeps alpha.
    constexpr double r = 0.2225, g = 0.7169, b = 0.0606;
    platform::ColorMatrixFilter f;
    f.matrix = {RedPercent * r,
                RedPercent * g,
                RedPercent * b,
                0,
                0,  //
                GreenPercent * r,
                GreenPercent * g,
                GreenPercent * b,
                0,
                0,  //
                BluePercent * r,
                BluePercent * g,
                BluePercent * b,
                0,
                0,  //
                0,
                0,
                0,
                1,
                0};
    platform::applyFilter(*obj, f);
    return obj;
}

std::shared_ptr<BitmapData> BitmapEffects::changeSize(const BitmapData& bitmap, double newWidth,
                                                      double newHeight, bool keepRatio,
                                                      bool keepAllImageInFrame, bool changePhotoDymention) {
    // Read once, so the whole call uses one colour even if another thread changes it meanwhile.
    const uint32_t fill = backGroundColor.load();
    const double w = bitmap.width(), h = bitmap.height();
    if (!(newWidth > 0)) newWidth = 0;
    if (!(newHeight > 0)) newHeight = 0;
    // An empty source would make the scales below divide by zero, so the canvas is returned with
    // its fill only.
    if (w <= 0 || h <= 0) return BitmapData::create(pixels(newWidth), pixels(newHeight), true, fill);

    double scaleX = newWidth / w, scaleY = newHeight / h;
    double dx = 0, dy = 0;
    if (keepRatio) {
        // For 200 x 100 into 100 x 100 the scales are 0.5 and 1. The smaller gives a 100 x 50
        // picture with dy 25; the larger keeps 200 x 100 with dx -50, cutting 50 pixels off each
        // side.
        double scale = keepAllImageInFrame ? std::min(scaleX, scaleY) : std::max(scaleX, scaleY);
        scaleX = scaleY = scale;
        dx = (newWidth - w * scale) / 2;
        dy = (newHeight - h * scale) / 2;
    }
    std::shared_ptr<BitmapData> out;
    platform::Matrix m{scaleX, 0, 0, scaleY, 0, 0};
    if (changePhotoDymention) {
        out = BitmapData::create(pixels(newWidth), pixels(newHeight), true, fill);
        m.tx = dx;
        m.ty = dy;
    } else {
        // The canvas takes the scaled picture's own size, so the centring offsets are not used and
        // nothing is cut to the frame.
        out = BitmapData::create(pixels(w * scaleX), pixels(h * scaleY), true, fill);
    }
    if (out->width() > 0 && out->height() > 0) platform::drawBitmapInto(*out, bitmap, m, 1, nullptr, true);
    return out;
}

void BitmapEffects::blur(BitmapData& bitmap, double blurLevel, int quality) {
    if (!(blurLevel > 0) || quality <= 0) return;
    platform::applyFilter(bitmap, platform::BlurFilter{blurLevel, blurLevel, quality});
}

Bytes BitmapEffects::createJPG(const BitmapData& bitmap, int quality) {
    auto out = platform::codec::encodeJpeg(bitmap, quality);
    if (!out) {
        platform::warn("JPEG encoding failed: " + out.error());
        return {};
    }
    return std::move(*out);
}

Bytes BitmapEffects::createPNG(const BitmapData& bitmap) {
    auto out = platform::codec::encodePng(bitmap, true);
    if (!out) {
        platform::warn("PNG encoding failed: " + out.error());
        return {};
    }
    return std::move(*out);
}

std::shared_ptr<BitmapData> BitmapEffects::rotateBitmapData(const BitmapData& bitmap, double rad) {
    const double w = bitmap.width(), h = bitmap.height();
    const double r = rad * std::numbers::pi / 180;
    const double s = std::sin(r), c = std::cos(r);
    // The box of the turned picture: 200 x 100 at 30 degrees needs about 223.2 x 186.6, which
    // becomes 223 x 186.
    auto out = BitmapData::create(pixels(std::abs(w * c) + std::abs(h * s)),
                                  pixels(std::abs(w * s) + std::abs(h * c)), bitmap.transparent(), 0xFFFFFF);
    // Rotation clockwise on a y-down screen, then moved back into the box.
    platform::Matrix m{c, s, -s, c, 0, 0};
    // A positive sine sends the bottom left corner to x = -h * s, a negative one sends the top
    // right corner to y = w * s. The shift brings that corner back to 0; at 90 degrees a height of
    // 100 gives tx 100.
    if (s > 0)
        m.tx = h * s;
    else
        m.ty = std::abs(w * s);
    // Past a quarter turn the cosine is negative and pushes the picture further left and up, so
    // these shifts add to the ones above.
    if (c < 0) {
        m.ty += std::abs(h * c);
        m.tx += std::abs(w * c);
    }
    if (out->width() > 0 && out->height() > 0) platform::drawBitmapInto(*out, bitmap, m, 1, nullptr, true);
    return out;
}

platform::String BitmapEffects::createBase64(const BitmapData& bitmap, int32_t quality) {
    Bytes jpg = createJPG(bitmap, quality);
    return platform::fromUtf8(platform::codec::base64Encode(jpg));
}
