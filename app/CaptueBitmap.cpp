/*
 * Draws display objects into bitmaps and shows them scaled by 1 / resolution, so a higher
 * resolution adds detail and not size. For a tall area, captureBigTextFields clears earlier
 * strips, draws the container band by band, adds each band as a child and hides the area;
 * deleteCapturedBigText undoes this. A table keyed by the area's address links the two and also
 * answers stripsOf. It holds weak references only, so it keeps neither areas nor strips alive, and
 * it has no lock. The single captures do not use the table.
 */
#include "app/CaptueBitmap.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/Obj.h"
#include "platform/core/Error.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/display/Container.h"
#include "platform/render/Renderer.h"

using platform::Bitmap;
using platform::BitmapData;
using platform::DisplayObject;
using platform::Matrix;
using platform::String;

namespace {

// Strips by the area they stand for. Names can collide (an area "A1" beside an area "A"),
// identities cannot, so clearing one area never takes another's strips.
struct StripList {
    // Tells whether the entry still belongs to a living object, since an address alone may have
    // been reused.
    std::weak_ptr<const platform::EventDispatcher> area;
    std::vector<std::weak_ptr<Bitmap>> strips;
};

std::map<const DisplayObject*, StripList>& stripLists() {
    static std::map<const DisplayObject*, StripList> lists;
    return lists;
}

// The list of a living area; an entry left by a destroyed object at the same address is
// dropped first.
StripList& listFor(const DisplayObject& area) {
    auto& lists = stripLists();
    std::erase_if(lists, [](const auto& e) { return e.second.area.expired(); });
    StripList& l = lists[&area];
    // A new entry starts with an empty weak pointer, which counts as expired, so it is bound to
    // its area here.
    if (l.area.expired()) l.area = area.weak_from_this();
    return l;
}

double usableResolution(double r) {
    // Zero, negative, infinite and NaN values become 1, because callers divide by the result.
    return r > 0 && std::isfinite(r) ? r : 1;
}

Matrix scaleMatrix(double s) {
    return Matrix{s, 0, 0, s, 0, 0};
}

// A bitmap of the computed size (fractions dropped); null, with a trace line, when too large.
std::shared_ptr<BitmapData> newBitmap(double w, double h, bool transparent, uint32_t fill) {
    try {
        // The order of arguments matters: with 0.0 first, std::max gives 0.0 for NaN as well.
        return BitmapData::create(static_cast<int>(std::max(0.0, w)), static_cast<int>(std::max(0.0, h)),
                                  transparent, fill);
    } catch (const platform::TextError&) {
        platform::trace("CaptueBitmap: no bitmap of " + std::to_string(static_cast<long long>(w)) + " x " +
                        std::to_string(static_cast<long long>(h)) + " pixels can be made");
        return nullptr;
    }
}

std::shared_ptr<Bitmap> shownAt(std::shared_ptr<BitmapData> data, double resolution) {
    auto b = Bitmap::create(std::move(data), true);
    // A bitmap 600 pixels wide drawn at resolution 2 shows as 300 units.
    b->setScaleX(1 / resolution);
    b->setScaleY(1 / resolution);
    return b;
}

}  // namespace

std::vector<std::shared_ptr<Bitmap>> CaptueBitmap::stripsOf(const DisplayObject& area) {
    std::vector<std::shared_ptr<Bitmap>> out;
    auto it = stripLists().find(&area);
    if (it == stripLists().end() || it->second.area.expired()) return out;
    for (const auto& w : it->second.strips)
        if (auto s = w.lock()) out.push_back(std::move(s));
    return out;
}

void CaptueBitmap::deleteCapturedBigText(DisplayObject& displayedObject) {
    auto it = stripLists().find(&displayedObject);
    if (it != stripLists().end()) {
        std::vector<std::weak_ptr<Bitmap>> strips = std::move(it->second.strips);
        it->second.strips.clear();
        // If the entry was left by a destroyed object at this address, its strips are not this
        // area's: they stay where they are and only the entry goes.
        if (it->second.area.lock().get() == &displayedObject) {
            for (auto s = strips.rbegin(); s != strips.rend(); ++s)
                if (auto strip = s->lock()) Obj::remove(strip.get());
        }
        stripLists().erase(it);
    }
    // Done even when there were no strips, so a call also shows an area that was hidden for
    // another reason.
    displayedObject.setVisible(true);
}

std::shared_ptr<Bitmap> CaptueBitmap::captureBigTextFields(const std::shared_ptr<DisplayObject>& area,
                                                           double resolution) {
    if (!area) return nullptr;
    platform::Container* container = area->parent();
    if (!container) {
        platform::trace(u"CaptueBitmap: " + area->name() + u" is in no container, nothing captured");
        return nullptr;
    }
    resolution = usableResolution(resolution);
    // Must come before measuring and drawing: old strips would appear in the new picture, and an
    // earlier capture has left the area hidden.
    deleteCapturedBigText(*area);
    const double x0 = area->x(), y0 = area->y(), w = area->width(), h = area->height();
    if (!(w > 0 && h > 0)) {
        platform::trace(u"CaptueBitmap: " + area->name() + u" has no size, nothing captured");
        return nullptr;
    }

    // The capture must see the whole text: the container's mask is set aside, and a mask
    // shape that lives inside the container is kept out of the picture.
    const std::shared_ptr<DisplayObject> mask = container->mask();
    container->setMask(nullptr);
    const bool maskInside = mask && container->contains(mask.get());
    const bool maskVisible = mask && mask->visible();
    if (maskInside) mask->setVisible(false);

    const String name = area->name();
    // In units, not pixels: at resolution 2 a strip stands for at most 2000 units.
    const double limit = maxStripPixels / resolution;
    // Stays valid through the loop, as map entries do not move; the failure path below erases the
    // entry, so the list must not be used after that.
    StripList& list = listFor(*area);
    std::shared_ptr<Bitmap> last;
    double covered = 0;
    int index = 0;
    bool failed = false;
    // An area 4500 units high at resolution 2 gives strips of 2000, 2000 and 500 units, which are
    // 4000, 4000 and 1000 pixels.
    do {
        ++index;
        const double stripHeight = std::ceil(std::min(h - covered, limit));
        // At least one pixel row, so every strip covers some height.
        auto data = newBitmap(w * resolution, std::max(1.0, std::floor(stripHeight * resolution)), true, 0);
        if (!data) {
            failed = true;
            break;
        }
        Matrix m = scaleMatrix(resolution);
        m.tx = -x0 * resolution;
        // Brings the top of this band to row 0: with y0 = 10, resolution 2 and 2000 units covered,
        // ty is -4020.
        m.ty = -(covered + y0) * resolution;
        // Earlier strips are already children of the container, but they end where this band
        // begins, so they fall outside its bitmap.
        platform::drawInto(*data, *container, m, 1, nullptr, false);
        auto strip = shownAt(data, resolution);
        strip->setName(String(stripPrefix) + name + platform::number::toString(index));
        container->addChild(strip);
        strip->setX(x0);
        strip->setY(y0 + covered);
        // Advances by the rows really made, so dropped fractions leave no gap. With h = 101 at
        // resolution 0.5, the first strip has 50 rows and covers 100 units; a second strip of one
        // row covers the rest.
        covered += data->height() / resolution;
        list.strips.push_back(strip);
        last = std::move(strip);
    } while (covered < h);

    // Restored before the failure check, so both outcomes leave the mask as it was found.
    if (maskInside) mask->setVisible(maskVisible);
    container->setMask(mask);
    if (failed) {
        // Takes away the strips added before the failure, so no partly covered area remains.
        deleteCapturedBigText(*area);
        return nullptr;
    }
    // Hidden only after the loop, since each band is drawn from the visible area.
    area->setVisible(false);
    return last;
}

std::shared_ptr<Bitmap> CaptueBitmap::capture(const DisplayObject& target, double resolution) {
    resolution = usableResolution(resolution);
    auto data = newBitmap(target.width() * resolution, target.height() * resolution, true, 0);
    if (!data) return nullptr;
    platform::drawInto(*data, target, scaleMatrix(resolution), 1, nullptr, true);
    return shownAt(std::move(data), resolution);
}

std::shared_ptr<Bitmap> CaptueBitmap::capture2(const DisplayObject& target, double resolution) {
    resolution = usableResolution(resolution);
    const Matrix toStage = target.concatenatedMatrix();
    const platform::Rect b = target.boundsIn(toStage);
    auto data = newBitmap(target.width() * resolution, target.height() * resolution, false, 0xFF000000);
    if (!data) return nullptr;
    // The order counts: the corner moves to 0 in stage units before scaling. With the corner at 50
    // and resolution 2, a point at stage x 60 lands on pixel 20.
    const Matrix m = toStage.then(Matrix{1, 0, 0, 1, -b.x, -b.y}).then(scaleMatrix(resolution));
    platform::drawInto(*data, target, m, 1, nullptr, true);
    auto bmp = shownAt(std::move(data), resolution);
    platform::Point corner{b.x, b.y};
    // A target without a parent keeps the stage coordinates.
    if (const platform::Container* p = target.parent()) corner = p->globalToLocal(corner);
    bmp->setX(corner.x);
    bmp->setY(corner.y);
    return bmp;
}

std::shared_ptr<Bitmap> CaptueBitmap::capture3(DisplayObject& target, double resolution, double moreWidth) {
    resolution = usableResolution(resolution);
    const double rotation = target.rotation();
    // Cleared before measuring, as width and height would otherwise be those of the turned box;
    // put back below even when no bitmap could be made.
    if (rotation != 0) target.setRotation(0);
    const double sx = target.scaleX(), sy = target.scaleY();
    // Dividing by the own scale undoes it, and the absolute value allows for mirroring: 200 units
    // wide at scale -2 gives 100 pixels at resolution 1. A zero scale gives 0 and avoids the
    // division. The drawing is not shifted by moreWidth, so the extra pixels lie to the right and
    // below.
    const double pw = sx != 0 ? target.width() * resolution / std::abs(sx) + moreWidth : 0;
    const double ph = sy != 0 ? target.height() * resolution / std::abs(sy) + moreWidth : 0;
    const platform::Rect b = target.boundsIn(Matrix{});
    std::shared_ptr<Bitmap> bmp;
    if (auto data = newBitmap(pw, ph, true, 0)) {
        const Matrix m = Matrix{1, 0, 0, 1, -b.x, -b.y}.then(scaleMatrix(resolution));
        platform::drawInto(*data, target, m, 1, nullptr, true);
        bmp = shownAt(std::move(data), resolution);
    }
    if (rotation != 0) target.setRotation(rotation);
    return bmp;
}
