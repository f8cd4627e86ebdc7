#pragma once
// Pictures made on the spot for the viewer's tests, benchmarks and screenshots: a child's
// drawing of a landscape (also as a wide panorama) and a map for the sphere whose bands and
// grid show its curve. Encoded as PNG or JPEG by the codec.
#include <cmath>
#include <memory>
#include <numbers>

#include "platform/codec/Image.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Container.h"
#include "platform/render/Renderer.h"

namespace viewertest {

using platform::BitmapData;
using platform::Bytes;

inline platform::GradientFill vertical(double y, double h, uint32_t top, uint32_t bottom) {
    platform::GradientFill g;
    g.colors = {top, bottom};
    g.alphas = {1, 1};
    g.ratios = {0, 255};
    // The unit box spans -819.2..819.2; turned a quarter to run top to bottom.
    g.matrix = platform::Matrix{0, h / 1638.4, -1, 0, 0, y + h / 2};
    return g;
}

// A landscape of w x h: sky, sun, clouds, hills, little houses and trees; `wide` repeats the
// scenery along the width.
inline std::shared_ptr<BitmapData> landscape(int w, int h) {
    auto root = platform::Container::create();
    auto& g = root->graphics();
    g.beginGradientFill(vertical(0, h * 0.7, 0x8FD3F4, 0xDDF3FB));
    g.drawRect(0, 0, w, h * 0.7);
    g.endFill();
    g.beginFill(0xFFD479);
    g.drawCircle(w * 0.78, h * 0.2, h * 0.09);
    g.endFill();
    const int scenes = std::max(1, w / std::max(1, h * 2));
    const double sw = double(w) / scenes;
    for (int s = 0; s < scenes; ++s) {
        const double x0 = s * sw;
        g.beginFill(0xFFFFFF, 0.9);
        g.drawEllipse(x0 + sw * 0.12, h * 0.14, sw * 0.22, h * 0.08);
        g.drawEllipse(x0 + sw * 0.2, h * 0.1, sw * 0.16, h * 0.09);
        g.drawEllipse(x0 + sw * 0.5, h * 0.24, sw * 0.2, h * 0.06);
        g.endFill();
        g.beginFill(0x7CC47F);
        g.drawEllipse(x0 - sw * 0.2, h * 0.55, sw * 0.8, h * 0.5);
        g.endFill();
        g.beginFill(0x5BAF6A);
        g.drawEllipse(x0 + sw * 0.35, h * 0.6, sw * 0.9, h * 0.5);
        g.endFill();
        for (int k = 0; k < 3; ++k) {
            const double hx = x0 + sw * (0.18 + 0.27 * k), hy = h * (0.62 + 0.04 * (k % 2)), hw = sw * 0.11;
            const uint32_t walls[] = {0xF29E8E, 0xF6BD60, 0x8EB8E5};
            g.beginFill(walls[k]);
            g.drawRect(hx, hy, hw, hw * 0.8);
            g.endFill();
            g.beginFill(0xC95D4E);
            g.moveTo(hx - hw * 0.12, hy);
            g.lineTo(hx + hw / 2, hy - hw * 0.55);
            g.lineTo(hx + hw * 1.12, hy);
            g.lineTo(hx - hw * 0.12, hy);
            g.endFill();
            g.beginFill(0xFFFFFF);
            g.drawRect(hx + hw * 0.38, hy + hw * 0.35, hw * 0.24, hw * 0.45);
            g.endFill();
            const double tx = hx + hw * 1.5;
            g.beginFill(0x8A5A3B);
            g.drawRect(tx, hy + hw * 0.2, hw * 0.12, hw * 0.6);
            g.endFill();
            g.beginFill(0x3F8C5A);
            g.drawCircle(tx + hw * 0.06, hy + hw * 0.1, hw * 0.3);
            g.endFill();
        }
    }
    g.beginFill(0xA7D98B);
    g.drawRect(0, h * 0.86, w, h * 0.14);
    g.endFill();
    auto out = BitmapData::create(w, h, false, 0xFFFFFFFF);
    platform::drawInto(*out, *root, platform::Matrix{}, 1, nullptr, true);
    return out;
}

// An equirectangular map of w x h (twice as wide as high): sky above the horizon, meadow below,
// balloons round the horizon, and a grid of meridians and parallels.
inline std::shared_ptr<BitmapData> sphereMap(int w, int h) {
    auto root = platform::Container::create();
    auto& g = root->graphics();
    g.beginGradientFill(vertical(0, h / 2.0, 0x5AAAD8, 0xCFEFFB));
    g.drawRect(0, 0, w, h / 2.0);
    g.endFill();
    g.beginGradientFill(vertical(h / 2.0, h / 2.0, 0x8CCB7E, 0x4F9A5A));
    g.drawRect(0, h / 2.0, w, h / 2.0);
    g.endFill();
    const uint32_t colours[] = {0xF29E8E, 0xF6BD60, 0x8EB8E5, 0xB69CD9, 0xE58F7E, 0x6FC2B8};
    for (int k = 0; k < 12; ++k) {
        const double cx = (k + 0.5) * w / 12.0, cy = h * (0.34 + 0.05 * (k % 3));
        g.beginFill(colours[k % 6]);
        g.drawEllipse(cx - w / 60.0, cy - h / 18.0, w / 30.0, h / 9.0);
        g.endFill();
    }
    for (int k = 0; k < 18; ++k) {
        const double cx = (k + 0.25) * w / 18.0;
        g.beginFill(k % 2 ? 0xFFFFFF : 0xFFD479);
        g.drawCircle(cx, h * 0.62, h / 70.0);
        g.drawCircle(cx + w / 40.0, h * 0.7, h / 80.0);
        g.endFill();
    }
    g.lineStyle(std::max(1.0, h / 240.0), 0xFFFFFF, 0.55);
    for (int k = 0; k <= 24; ++k) {
        g.moveTo(k * w / 24.0, 0);
        g.lineTo(k * w / 24.0, h);
    }
    for (int k = 1; k < 12; ++k) {
        g.moveTo(0, k * h / 12.0);
        g.lineTo(w, k * h / 12.0);
    }
    auto out = BitmapData::create(w, h, false, 0xFFFFFFFF);
    platform::drawInto(*out, *root, platform::Matrix{}, 1, nullptr, true);
    return out;
}

inline Bytes png(const BitmapData& b) {
    return platform::codec::encodePng(b).value();
}
inline Bytes jpeg(const BitmapData& b, int quality = 85) {
    return platform::codec::encodeJpeg(b, quality).value();
}
// A plain picture of w x h in one colour.
inline Bytes plainPng(int w, int h, uint32_t argb = 0xFF4A9D9C) {
    return png(*BitmapData::create(w, h, true, argb));
}

}  // namespace viewertest
