/*
 * Turns a loaded picture into an opaque mirrored bitmap twice as wide as high and wraps it in a
 * BitmapSphere. sphereSide sets the size for both the decoder's share and the stretching, and
 * place falls back to the flat picture when memory runs out.
 */
#include "app/darkBox/SphereImage.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "app/BitmapEffects.h"
#include "app/darkBox/FlatImage.h"
#include "platform/core/Trace.h"

namespace darkBox {

void SphereImage::show(const platform::String& target) {
    sphere_.reset();
    DefaultImage::show(target);
    loadPicture(target);
}

int SphereImage::sphereSide() const {
    const double s = 4 * std::max(rect.width, rect.height);
    // An area of 800 x 600 gives 3200; one 1200 wide gives 4800, cut to 4096. The lower bound 2
    // keeps the height, half the side, at least 1.
    return static_cast<int>(std::clamp(std::floor(s), 2.0, double(maxSide)));
}

PictureLoader::Need SphereImage::need() const {
    const double side = sphereSide();
    // The larger share serves both directions: side 3200 and a picture of 8000 x 2000 need 0.4 and
    // 0.8, so 0.8.
    return [side](int pw, int ph) { return std::max(side / pw, side / 2 / ph); };
}

std::shared_ptr<platform::BitmapData> SphereImage::sphereSource(const platform::BitmapData& picture,
                                                                int side) {
    const int w = side, h = side / 2;
    auto stretched = BitmapEffects::changeSize(picture, w, h, false);
    // The loops below read exactly w x h pixels, so another size must not get through.
    if (!stretched || stretched->width() != w || stretched->height() != h) return nullptr;
    auto mirrored = platform::BitmapData::create(w, h, false, 0xFF000000);
    const uint32_t* in = stretched->data();
    uint32_t* out = mirrored->data();
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = in + size_t(y) * w;
        uint32_t* o = out + size_t(y) * w;
        for (int x = 0; x < w; ++x) o[x] = row[w - 1 - x] | 0xFF000000u;
    }
    return mirrored;
}

void SphereImage::place(std::shared_ptr<platform::BitmapData> bitmap) {
    try {
        auto source = sphereSource(*bitmap, sphereSide());
        // Thrown so that a missing bitmap takes the same fallback as a failed allocation.
        if (!source) throw std::bad_alloc();
        sourceW_ = source->width();
        sourceH_ = source->height();
        sphere_ = BitmapSphere::create(*source);
    } catch (const std::bad_alloc&) {
        platform::trace("SphereImage: no memory for the sphere, the picture is shown flat");
        sphere_.reset();
        // The picture is still whole here, as sphereSource only reads it.
        FlatImage::fitInto(*container_, std::move(bitmap), rect);
        zoomable(container_);
        return;
    }
    sphere_->setX(rect.width / 2);
    sphere_->setY(rect.height / 2);
    container_->addChild(sphere_);
    zoomable(container_);
}

}  // namespace darkBox
