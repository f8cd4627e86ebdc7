/*
 * Blurs and recolours premultiplied ARGB32 pixels in place. applyFilter picks the routine by the
 * filter's type, and blurPixels runs boxLine along rows and then columns, reading from a copy of
 * the line in scratch. filterReach uses the same radius and pass count as blurPixels, so the room
 * it asks for follows how far the blur spreads.
 */
#include "platform/render/Filters.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

int blurRadius(double blur, double scale) {
    double b = blur * scale;
    // Written as a negation so that NaN gives 0 as well. Below, 4 and 5 both give radius 2, a box
    // of 5 pixels, and sizes under 2 give 0.
    if (!(b > 0) || !std::isfinite(b)) return 0;
    return static_cast<int>(std::min(b, 1024.0) / 2);  // box of about `b` pixels
}

int clampQuality(int q) {
    return std::clamp(q, 0, 15);
}

// One box pass over `count` pixels spaced `step` apart; `line` is a copy of them.
void boxLine(uint32_t* out, long step, const uint32_t* line, int count, int r) {
    const uint32_t n = 2 * r + 1;
    // 1/n in 24-bit fixed point, which spares a division per channel. For n 5 it is 3355443, and a
    // sum of 500 comes out as 100 once the rounding half is added.
    const uint64_t inv = ((uint64_t(1) << 24) + n / 2) / n;
    uint32_t sa = 0, sr = 0, sg = 0, sb = 0;
    auto add = [&](uint32_t p) {
        sa += p >> 24;
        sr += (p >> 16) & 0xFF;
        sg += (p >> 8) & 0xFF;
        sb += p & 0xFF;
    };
    auto sub = [&](uint32_t p) {
        sa -= p >> 24;
        sr -= (p >> 16) & 0xFF;
        sg -= (p >> 8) & 0xFF;
        sb -= p & 0xFF;
    };
    // The window of pixel 0 reaches r to the right. The divisor stays n at the ends, so alpha 90
    // throughout with r 1 gives 180 / 3 = 60 there.
    for (int i = 0; i <= r && i < count; ++i) add(line[i]);
    for (int x = 0; x < count; ++x) {
        uint32_t a = std::min<uint32_t>(255, uint32_t((sa * inv + (1u << 23)) >> 24));
        uint32_t rr = std::min<uint32_t>(a, uint32_t((sr * inv + (1u << 23)) >> 24));
        uint32_t g = std::min<uint32_t>(a, uint32_t((sg * inv + (1u << 23)) >> 24));
        uint32_t b = std::min<uint32_t>(a, uint32_t((sb * inv + (1u << 23)) >> 24));
        out[x * step] = (a << 24) | (rr << 16) | (g << 8) | b;
        // Slides the window to x + 1. It reads `line`, as `out` already holds blurred values
        // behind x.
        int in = x + r + 1, outIdx = x - r;
        if (in < count) add(line[in]);
        if (outIdx >= 0) sub(line[outIdx]);
    }
}

}  // namespace

void blurPixels(uint32_t* pixels, int width, int height, int stride, double blurX, double blurY, int quality,
                double scale, std::vector<uint32_t>& scratch) {
    if (!pixels || width <= 0 || height <= 0) return;
    int rx = blurRadius(blurX, scale), ry = blurRadius(blurY, scale);
    int passes = clampQuality(quality);
    if (passes == 0 || (rx == 0 && ry == 0)) return;
    scratch.resize(std::max(width, height));
    for (int p = 0; p < passes; ++p) {
        if (rx > 0) {
            for (int y = 0; y < height; ++y) {
                uint32_t* row = pixels + long(y) * stride;
                std::copy(row, row + width, scratch.begin());
                boxLine(row, 1, scratch.data(), width, rx);
            }
        }
        if (ry > 0) {
            for (int x = 0; x < width; ++x) {
                // stride counts pixels here, so it serves both to gather the column and as the
                // step for writing it back.
                for (int y = 0; y < height; ++y) scratch[y] = pixels[long(y) * stride + x];
                boxLine(pixels + x, stride, scratch.data(), height, ry);
            }
        }
    }
}

void colorMatrixPixels(uint32_t* pixels, int width, int height, int stride, const std::array<double, 20>& m) {
    if (!pixels) return;
    auto clamp255 = [](double v) { return v <= 0 ? 0.0 : v >= 255 ? 255.0 : v; };
    uint32_t lastIn = 0, lastOut = 0;
    bool have = false;
    for (int y = 0; y < height; ++y) {
        uint32_t* row = pixels + long(y) * stride;
        for (int x = 0; x < width; ++x) {
            uint32_t p = row[x];
            if (have && p == lastIn) {  // flat areas are common
                row[x] = lastOut;
                continue;
            }
            double a = p >> 24, r = 0, g = 0, b = 0;
            // A clear pixel has no colour to recover and would divide by zero; the offset in m[19]
            // can still make it visible.
            if (a > 0) {
                double k = 255.0 / a;
                r = ((p >> 16) & 0xFF) * k;
                g = ((p >> 8) & 0xFF) * k;
                b = (p & 0xFF) * k;
            }
            double nr = clamp255(m[0] * r + m[1] * g + m[2] * b + m[3] * a + m[4]);
            double ng = clamp255(m[5] * r + m[6] * g + m[7] * b + m[8] * a + m[9]);
            double nb = clamp255(m[10] * r + m[11] * g + m[12] * b + m[13] * a + m[14]);
            double na = clamp255(m[15] * r + m[16] * g + m[17] * b + m[18] * a + m[19]);
            // Back to premultiplied form: full red with na 127.5 is stored as 128, the same as its
            // alpha.
            double f = na / 255.0;
            uint32_t ia = uint32_t(std::lround(na));
            uint32_t out = (ia << 24) | (uint32_t(std::lround(nr * f)) << 16) |
                           (uint32_t(std::lround(ng * f)) << 8) | uint32_t(std::lround(nb * f));
            row[x] = out;
            lastIn = p;
            lastOut = out;
            have = true;
        }
    }
}

double filterReach(const Filter& f, double scale) {
    if (auto* b = std::get_if<BlurFilter>(&f)) {
        int passes = clampQuality(b->quality);
        // A pass spreads the drawing by one radius: blur 10 at scale 1 with 3 passes gives 5 * 3 +
        // 1 = 16.
        return double(std::max(blurRadius(b->blurX, scale), blurRadius(b->blurY, scale))) * passes + 1;
    }
    return 0;
}

void applyFilter(BitmapData& bitmap, const Filter& f, double scale) {
    if (bitmap.width() <= 0 || bitmap.height() <= 0) return;
    if (auto* b = std::get_if<BlurFilter>(&f)) {
        std::vector<uint32_t> scratch;
        blurPixels(bitmap.data(), bitmap.width(), bitmap.height(), bitmap.width(), b->blurX, b->blurY,
                   b->quality, scale, scratch);
    } else if (auto* c = std::get_if<ColorMatrixFilter>(&f)) {
        colorMatrixPixels(bitmap.data(), bitmap.width(), bitmap.height(), bitmap.width(), c->matrix);
    }
}

}  // namespace platform
