/*
 * Keeps pixels premultiplied while the pixel methods take and return unpremultiplied colours,
 * converting on each read and write. Coordinates outside the bitmap read as 0 and are ignored when
 * written. An opaque bitmap has alpha forced to 255 before a colour is stored. Writes report
 * through changed(), which matters only while a Bitmap shows the pixels.
 */
#include "platform/display/BitmapData.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Error.h"

namespace platform {

namespace {
// Largest bitmap we agree to allocate (side and pixel count), so a hostile size cannot
// exhaust memory.

uint32_t premultiply(uint32_t argb) {
    uint32_t a = argb >> 24;
    if (a == 255) return argb;
    if (a == 0) return 0;
    // Rounds to nearest: 0x80FF0000 has alpha 128, so red becomes (255 * 128 + 127) / 255 = 128.
    // Low alpha loses colour: at alpha 1 a channel of 100 is stored as 0.
    auto ch = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (ch((argb >> 16) & 0xFF) << 16) | (ch((argb >> 8) & 0xFF) << 8) | ch(argb & 0xFF);
}

uint32_t unpremultiply(uint32_t p) {
    uint32_t a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    // Without the cap, a channel larger than its alpha, possible through data(), would exceed 255
    // and spill into the next byte.
    auto ch = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (ch((p >> 16) & 0xFF) << 16) | (ch((p >> 8) & 0xFF) << 8) | ch(p & 0xFF);
}
}  // namespace

BitmapData::BitmapData(int width, int height, bool transparent, uint32_t fill)
    : width_(std::max(0, width)), height_(std::max(0, height)), transparent_(transparent) {
    if (width_ > kMaxSide || height_ > kMaxSide || static_cast<long long>(width_) * height_ > kMaxPixels)
        throw TextError(u"ArgumentError: invalid bitmap size");
    if (!transparent_) fill |= 0xFF000000u;
    pixels_.assign(static_cast<size_t>(width_) * height_, premultiply(fill));
}

uint32_t BitmapData::getPixel32(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return unpremultiply(pixels_[static_cast<size_t>(y) * width_ + x]);
}

uint32_t BitmapData::getPixel(int x, int y) const {
    return getPixel32(x, y) & 0xFFFFFF;
}

void BitmapData::setPixel32(int x, int y, uint32_t argb) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    if (!transparent_) argb |= 0xFF000000u;
    pixels_[static_cast<size_t>(y) * width_ + x] = premultiply(argb);
    changed();
}

void BitmapData::setPixel(int x, int y, uint32_t rgb) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // Keeps the pixel's alpha, as the runtime does.
    uint32_t a = getPixel32(x, y) & 0xFF000000u;
    if (!transparent_) a = 0xFF000000u;
    setPixel32(x, y, a | (rgb & 0xFFFFFF));
}

void BitmapData::fillRect(const Rect& r, uint32_t argb) {
    if (!(r.width > 0) || !(r.height > 0)) return;
    auto clampi = [](double v, int hi) {
        return static_cast<int>(std::clamp(std::floor(v), 0.0, double(hi)));
    };
    int x0 = clampi(r.x, width_), y0 = clampi(r.y, height_);
    // Both edges are floored, the right one exclusive: x 1.5 with width 2 fills columns 1 and 2.
    int x1 = clampi(r.x + r.width, width_), y1 = clampi(r.y + r.height, height_);
    if (!transparent_) argb |= 0xFF000000u;
    uint32_t p = premultiply(argb);
    if (x1 > x0 && y1 > y0) changed();
    for (int y = y0; y < y1; ++y)
        std::fill_n(pixels_.begin() + static_cast<long>(y) * width_ + x0, x1 - x0, p);
}

std::shared_ptr<BitmapData> BitmapData::clone() const {
    // Starting at 0 x 0 avoids filling pixels that are replaced at once; the copy starts as shown
    // by no Bitmap.
    auto c = std::make_shared<BitmapData>(0, 0, transparent_);
    c->width_ = width_;
    c->height_ = height_;
    c->pixels_ = pixels_;
    return c;
}

void BitmapData::dispose() {
    // The size drops to 0 before the notifications, so bounds recomputed from them are already
    // empty.
    width_ = height_ = 0;
    if (shown()) {
        DisplayObject::allBoundsChanged();  // every Bitmap showing it shrinks to nothing
        displayChanged();
    }
    pixels_.clear();
    pixels_.shrink_to_fit();
}

Rect Bitmap::contentBounds() const {
    if (!bitmapData) return {};
    return bitmapData->rect();
}

}  // namespace platform
