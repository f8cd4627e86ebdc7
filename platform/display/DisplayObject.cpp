/*
 * Transform, bounds, hit testing and change tracking shared by everything on the display list. A
 * setter writes its field, marks kept bounds stale up the parent chain, and bumps content versions
 * and the display version if the change can show. Bounds are measured lazily: subtreeBounds()
 * recurses through the children and keeps the result until boundsChanged() or a new epoch drops
 * it. Hit tests carry a concatenated matrix down the tree and use those bounds to reject points
 * early. Mask links run both ways, an owning pointer to the mask and a raw one back, and must be
 * changed together.
 */
#include "platform/display/DisplayObject.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "platform/display/Container.h"
#include "platform/display/Stage.h"

namespace platform {

namespace {
constexpr double kDegToRad = std::numbers::pi / 180.0;

// Brings an angle into (-180, 180]: 270 becomes -90, and -180 becomes 180. Equal turns thus
// compare equal in the setters. Infinite or NaN input becomes 0.
double normaliseDegrees(double d) {
    if (!std::isfinite(d)) return 0;
    d = std::fmod(d, 360.0);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

Matrix composeMatrix(double x, double y, double sx, double sy, double degrees) {
    if (degrees == 0) return {sx, sx * 0.0, -sy * 0.0, sy, x, y};  // as cos 0 and sin 0 give
    double r = degrees * kDegToRad;
    double cs = std::cos(r), sn = std::sin(r);
    return {sx * cs, sx * sn, -sy * sn, sy * cs, x, y};
}
}  // namespace

DisplayObject::DisplayObject() = default;

DisplayObject::~DisplayObject() {
    // The mask may outlive this object through other owners, so its raw back-pointer has to be
    // cleared.
    if (mask_) mask_->maskOf_ = nullptr;
    if (maskOf_ && maskOf_->mask_.get() == this) maskOf_->mask_ = nullptr;  // not reached while shared
    Stage::forgetDestroyed(this);
}

// Null when the topmost ancestor is not a Stage, that is, for a detached tree.
Stage* DisplayObject::stage() const {
    const DisplayObject* d = this;
    while (d->parent_) d = d->parent_;
    return dynamic_cast<Stage*>(const_cast<DisplayObject*>(d));
}

DisplayObject* DisplayObject::root() const {
    const DisplayObject* d = this;
    while (d->parent_ && !dynamic_cast<const Stage*>(d->parent_)) d = d->parent_;
    return const_cast<DisplayObject*>(d);
}

// Checks run from the object upwards and the first that decides wins: a hidden object below a mask
// returns false before the mask is reached. setVisible() passes ofSelf as false because an object
// that has just been hidden must still cause a redraw.
bool DisplayObject::canShowChanges(bool ofSelf) const {
    const DisplayObject* d = this;
    if (d->maskOf_) return true;  // masks clip whether shown or not
    if (ofSelf && !d->visible_) return false;
    while (d->parent_) {
        d = d->parent_;
        if (d->maskOf_) return true;
        if (!d->visible_) return false;
    }
    return dynamic_cast<const Stage*>(d) != nullptr;
}

void DisplayObject::boundsChanged() const {
    for (const DisplayObject* d = this; d; d = d->parent_) d->kept_.valid = false;
}

void DisplayObject::contentChanged() const {
    // A mask's change shows on what it masks, which may sit elsewhere: that path is marked too,
    // a few masks deep at most (a mask inside its own maskee must not loop).
    const DisplayObject* from = this;
    for (int masks = 0; from && masks < 8; ++masks) {
        const DisplayObject* masked = nullptr;
        for (const DisplayObject* d = from; d; d = d->parent_) {
            // An ancestor common to the mask and its maskee is counted once on each path, so a
            // version only tells changed from unchanged, not how many changes there were.
            ++d->content_;
            if (d->maskOf_ && !masked) masked = d->maskOf_;
        }
        from = masked;
    }
}

// Starts at the parent because an object's own place is not part of its own content.
void DisplayObject::placeChanged(bool ofSelf) const {
    if (parent_) parent_->contentChanged();
    else if (maskOf_) maskOf_->contentChanged();  // a detached mask placed beside its maskee
    if (canShowChanges(ofSelf)) detail::objectChanged();
}

void DisplayObject::moved() const {
    if (parent_) parent_->boundsChanged();
}

void DisplayObject::setX(double v) {
    markScripted();
    // This only marks the parent's bounds stale, so it may come before the write as long as
    // nothing measures bounds in between.
    if (x_ != v) moved();
    placeTo(x_, v);
}
void DisplayObject::setY(double v) {
    markScripted();
    if (y_ != v) moved();
    placeTo(y_, v);
}
void DisplayObject::setScaleX(double v) {
    markScripted();
    // Dropping the skew changes the look even when scaleX_ already equals v, a case in which
    // placeTo() would report nothing.
    if (hasSkew_) placeChanged();
    if (hasSkew_ || scaleX_ != v) moved();
    hasSkew_ = false;
    placeTo(scaleX_, v);
}
void DisplayObject::setScaleY(double v) {
    markScripted();
    if (hasSkew_) placeChanged();
    if (hasSkew_ || scaleY_ != v) moved();
    hasSkew_ = false;
    placeTo(scaleY_, v);
}
void DisplayObject::setRotation(double degrees) {
    markScripted();
    if (hasSkew_) placeChanged();
    // Normalised before comparing, so setting 360 on an unrotated object is no change.
    const double r = normaliseDegrees(degrees);
    if (hasSkew_ || rotation_ != r) moved();
    hasSkew_ = false;
    placeTo(rotation_, r);
}

double DisplayObject::width() const {
    return boundsIn(matrix()).width;
}
double DisplayObject::height() const {
    return boundsIn(matrix()).height;
}

// Scales relative to the present width, which keeps a flip's sign: unrotated content 100 wide at
// scale 2 measures 200, so setWidth(50) gives 2 * (50 / 200) = 0.5. If the width has collapsed to
// 0, as at scale 0, the scale comes from the unscaled width instead. An object without any width
// is left as it is.
void DisplayObject::setWidth(double w) {
    Rect local = boundsIn(Matrix{});
    double current = width();
    if (current > 0) {
        setScaleX(scaleX_ * (w / current));
    } else if (local.width > 0) {
        setScaleX(w / local.width);
    }
}

void DisplayObject::setHeight(double h) {
    Rect local = boundsIn(Matrix{});
    double current = height();
    if (current > 0) {
        setScaleY(scaleY_ * (h / current));
    } else if (local.height > 0) {
        setScaleY(h / local.height);
    }
}

void DisplayObject::setMask(std::shared_ptr<DisplayObject> m) {
    if (m.get() == this) return;
    if (m != mask_) lookChanged();
    // Unlinked before the pointer is replaced, since the assignment may release the last reference
    // to the old mask. Setting the same mask again clears the link here and restores it below.
    if (mask_) mask_->maskOf_ = nullptr;
    mask_ = std::move(m);
    if (mask_) {
        // One mask masks one object: take it from the object it masked before.
        if (mask_->maskOf_ && mask_->maskOf_ != this) mask_->maskOf_->mask_ = nullptr;
        mask_->maskOf_ = this;
    }
}

Matrix DisplayObject::matrix() const {
    // Position comes from x_ and y_ rather than the stored matrix, so setX() and setY() move a
    // skewed object without losing its skew.
    if (hasSkew_) {
        Matrix m = skew_;
        m.tx = x_;
        m.ty = y_;
        return m;
    }
    return composeMatrix(x_, y_, scaleX_, scaleY_, rotation_);
}

void DisplayObject::setMatrix(const Matrix& m) {
    markScripted();
    applyMatrix(m);
}

void DisplayObject::applyMatrix(const Matrix& m) {
    // Compared after decomposing: the same matrix set again must not count as a change.
    const double before[] = {x_, y_, scaleX_, scaleY_, rotation_};
    const bool skewBefore = hasSkew_;
    const Matrix skewWas = skew_;
    x_ = m.tx;
    y_ = m.ty;
    double det = m.a * m.d - m.b * m.c;
    double sx = std::sqrt(m.a * m.a + m.b * m.b);
    double sy = std::sqrt(m.c * m.c + m.d * m.d);
    double rot;
    if (det < 0) {
        // A mirrored matrix reads as a horizontal flip.
        sx = -sx;
        // Both signs are turned to match the negated sx. A vertical flip (a=1, d=-1) therefore
        // reads as scaleX -1 with rotation 180.
        rot = std::atan2(-m.b, -m.a);
    } else {
        rot = std::atan2(m.b, m.a);
    }
    // With no x scale the first column has no direction, so the angle is taken from the second,
    // where c = -sy * sin and d = sy * cos.
    if (sx == 0) rot = std::atan2(-m.c, m.d);
    scaleX_ = sx;
    scaleY_ = sy;
    rotation_ = normaliseDegrees(rot / kDegToRad);
    Matrix back = composeMatrix(x_, y_, scaleX_, scaleY_, rotation_);
    double err =
        std::abs(back.a - m.a) + std::abs(back.b - m.b) + std::abs(back.c - m.c) + std::abs(back.d - m.d);
    // The tolerance grows with the scales, so rounding in the sine and cosine is not taken for
    // skew.
    hasSkew_ = err > 1e-9 * (1 + std::abs(sx) + std::abs(sy));
    if (hasSkew_) skew_ = m;
    const double after[] = {x_, y_, scaleX_, scaleY_, rotation_};
    if (!std::equal(std::begin(before), std::end(before), std::begin(after)) || skewBefore != hasSkew_ ||
        (hasSkew_ && !(skewWas == skew_))) {
        moved();
        placeChanged();
    }
}

void DisplayObject::setTransformByTimeline(const Matrix& m, double alpha) {
    applyMatrix(m);
    placeTo(alpha_, alpha);
}

void DisplayObject::setTransformByTimeline(double x, double y, double scaleX, double scaleY, double rotation,
                                           double alpha) {
    // Stored angles are normalised, so a key of 270 has to become -90 to match on the next frame.
    rotation = normaliseDegrees(rotation);
    // Clips re-apply their keys every frame; a still timeline must not count as a change.
    if (hasSkew_ || x_ != x || y_ != y || scaleX_ != scaleX || scaleY_ != scaleY || rotation_ != rotation)
        moved();
    // Alpha counts here but not in the test above: a fade shows, yet leaves the parent's bounds as
    // they were.
    if (hasSkew_ || x_ != x || y_ != y || scaleX_ != scaleX || scaleY_ != scaleY || rotation_ != rotation ||
        alpha_ != alpha)
        placeChanged();
    hasSkew_ = false;
    x_ = x;
    y_ = y;
    scaleX_ = scaleX;
    scaleY_ = scaleY;
    rotation_ = rotation;
    alpha_ = alpha;
}

Matrix DisplayObject::concatenatedMatrix() const {
    Matrix m = matrix();
    // Goes outwards from the object's own matrix; then() applies its argument last, so the order
    // matters.
    for (const DisplayObject* p = parent_; p; p = p->parent_) m = m.then(p->matrix());
    return m;
}

namespace {
// Pieces that have no extent at all (a child drawing nothing) do not widen the bounds.
bool hasExtent(const Rect& r) {
    return r.width > 0 || r.height > 0;
}

// Grows r to enclose piece. The first piece replaces r, as joining it to the default rectangle
// would pull the origin in. For {10, 10, 5, 5} and {30, 0, 10, 10} the result is {10, 0, 30, 15}.
void addPiece(Rect& r, bool& any, const Rect& piece) {
    if (!hasExtent(piece)) return;
    if (!any) {
        r = piece;
        any = true;
        return;
    }
    double l = std::min(r.x, piece.x), t = std::min(r.y, piece.y);
    r = {l, t, std::max(r.right(), piece.right()) - l, std::max(r.bottom(), piece.bottom()) - t};
}

// Containers with this many children keep each child's bounds.
constexpr size_t kListedChildren = 16;

// Maps boxes onto boxes: the box of a mapped subtree is its mapped box.
bool keepsBoxes(const Matrix& m) {
    // An exact test: at rotation 180 the computed sine is not quite 0, so such a matrix takes the
    // piece-by-piece path.
    return m.b == 0 && m.c == 0;
}
}  // namespace

const DisplayObject::SubtreeBounds& DisplayObject::subtreeBounds() const {
    // Read before measuring, so a bump from another thread during the work leaves the result out
    // of date and it is measured again next time.
    const uint64_t epoch = boundsEpoch_.load(std::memory_order_acquire);
    if (kept_.valid && kept_.epoch == epoch) return kept_;
    Kept k;
    k.epoch = epoch;
    k.filtered = !filters_.empty();
    const Rect own = contentBounds();
    if (hasExtent(own)) {
        k.rect = own;
        k.any = true;
    }
    if (auto* c = dynamic_cast<const Container*>(this)) {
        k.hitAreas = static_cast<bool>(c->hitArea);
        const bool listed = c->children().size() >= kListedChildren;
        if (listed) k.pieces.reserve(c->children().size());
        for (auto& child : c->children()) {
            const Matrix cm = child->matrix();
            const SubtreeBounds& cb = child->subtreeBounds();
            k.filtered = k.filtered || cb.filtered;
            k.hitAreas = k.hitAreas || cb.hitAreas;
            Rect piece;
            if (keepsBoxes(cm)) {
                if (cb.any) piece = cm.applyBounds(cb.rect);
            } else {
                // A turned child is measured piece by piece, since mapping its kept box would give
                // looser bounds.
                piece = child->boundsIn(cm);
            }
            addPiece(k.rect, k.any, piece);
            // Pushed even when the child is empty, so that indices in pieces match those in
            // children().
            if (listed) k.pieces.push_back({piece, cb.any && !cb.filtered});
        }
    }
    k.valid = true;
    kept_ = std::move(k);
    return kept_;
}

Rect DisplayObject::boundsIn(const Matrix& toSpace) const {
    if (keepsBoxes(toSpace)) {
        const SubtreeBounds& k = subtreeBounds();
        if (k.any) return toSpace.applyBounds(k.rect);
        Point o = toSpace.apply({0, 0});
        return {o.x, o.y, 0, 0};
    }
    // Turned or skewed: each piece mapped on its own gives tighter bounds than the kept box.
    Rect r;
    Rect own = contentBounds();
    bool any = hasExtent(own);
    if (any) r = toSpace.applyBounds(own);
    // For example, 10 by 10 children at (0, 0) and (90, 90) share a 100 by 100 box. Turned by 45
    // degrees that box is about 141 wide, while the two pieces together span only about 14.
    if (auto* c = dynamic_cast<const Container*>(this))
        for (auto& child : c->children()) addPiece(r, any, child->boundsIn(child->matrix().then(toSpace)));
    if (!any) {
        Point o = toSpace.apply({0, 0});
        return {o.x, o.y, 0, 0};
    }
    return r;
}

bool DisplayObject::mayContain(Point p, const Matrix& concat) const {
    // boundsIn() gives an empty subtree a point at its origin, which the margin below would
    // otherwise let match.
    if (!subtreeBounds().any) return false;
    Rect b = boundsIn(concat);
    // A hair of room: a point on the edge is decided by the exact test.
    double e = 1e-6 * (1 + std::abs(b.x) + std::abs(b.y) + b.width + b.height);
    return p.x >= b.x - e && p.x <= b.right() + e && p.y >= b.y - e && p.y <= b.bottom() + e;
}

Rect DisplayObject::getBounds(const DisplayObject* space) const {
    if (space == this) return boundsIn(Matrix{});
    // Maps up to the top of this tree, then down into the other object's space, so both need the
    // same topmost ancestor. With a null space the result stays in the top's coordinates.
    Matrix toSpace = concatenatedMatrix();
    if (space) toSpace = toSpace.then(space->concatenatedMatrix().inverted());
    return boundsIn(toSpace);
}

Point DisplayObject::localToGlobal(Point p) const {
    return concatenatedMatrix().apply(p);
}

Point DisplayObject::globalToLocal(Point p) const {
    return concatenatedMatrix().inverted().apply(p);
}

double DisplayObject::mouseX() const {
    Stage* s = stage();
    // An object off the stage falls back to the last known pointer position.
    return globalToLocal(s ? s->pointer() : Stage::lastPointer()).x;
}

double DisplayObject::mouseY() const {
    Stage* s = stage();
    return globalToLocal(s ? s->pointer() : Stage::lastPointer()).y;
}

// Tests run from cheap to exact: visibility, bounds, mask, own fill, then children. Only a yes or
// no is wanted, so the first child hit ends the search whatever its depth.
bool DisplayObject::hitShapeAt(Point global, const Matrix& concat, bool honourVisible) const {
    if (honourVisible && !visible_) return false;
    if (!mayContain(global, concat)) return false;
    // The mask uses its own concatenated matrix because it may sit elsewhere in the tree, and its
    // visibility is ignored because a hidden mask still clips.
    if (mask_ && !mask_->hitShapeAt(global, mask_->concatenatedMatrix(), false)) return false;
    double det = concat.a * concat.d - concat.b * concat.c;
    // A transform collapsed to zero area cannot be inverted, so the object's own drawing cannot be
    // hit.
    if (det != 0 && std::isfinite(det)) {
        Point local = concat.inverted().apply(global);
        if (hitContent(local.x, local.y)) return true;
    }
    if (auto* c = dynamic_cast<const Container*>(this)) {
        for (auto& child : c->children()) {
            if (child->isMask()) continue;
            if (child->hitShapeAt(global, child->matrix().then(concat), honourVisible)) return true;
        }
    }
    return false;
}

// Neither mode looks at visibility. In bounds mode edges count as inside, masks are ignored, and
// the size check keeps an empty object from being hit at its origin.
bool DisplayObject::hitTestPoint(double stageX, double stageY, bool shapeFlag) const {
    if (shapeFlag) return hitShapeAt({stageX, stageY}, concatenatedMatrix(), false);
    Rect b = boundsIn(concatenatedMatrix());
    return stageX >= b.x && stageX <= b.right() && stageY >= b.y && stageY <= b.bottom() &&
           (b.width > 0 || b.height > 0);
}

// Compares bounding boxes in the top's space, so objects can meet here without their drawn areas
// touching.
bool DisplayObject::hitTestObject(const DisplayObject& other) const {
    return boundsIn(concatenatedMatrix()).intersects(other.boundsIn(other.concatenatedMatrix()));
}

EventDispatcher* DisplayObject::parentDispatcher() const {
    return parent_;
}

}  // namespace platform
