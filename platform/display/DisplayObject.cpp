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

double normaliseDegrees(double d) {
    if (!std::isfinite(d)) return 0;
    d = std::fmod(d, 360.0);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

Matrix composeMatrix(double x, double y, double sx, double sy, double degrees) {
    double r = degrees * kDegToRad;
    double cs = std::cos(r), sn = std::sin(r);
    if (degrees == 0) cs = 1, sn = 0;
    return {sx * cs, sx * sn, -sy * sn, sy * cs, x, y};
}
}  // namespace

DisplayObject::DisplayObject() = default;

DisplayObject::~DisplayObject() {
    if (mask_) mask_->maskOf_ = nullptr;
    if (maskOf_ && maskOf_->mask_.get() == this) maskOf_->mask_ = nullptr;  // not reached while shared
    Stage::forgetDestroyed(this);
}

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

void DisplayObject::setX(double v) {
    markScripted();
    changeTo(x_, v);
}
void DisplayObject::setY(double v) {
    markScripted();
    changeTo(y_, v);
}
void DisplayObject::setScaleX(double v) {
    markScripted();
    if (hasSkew_) lookChanged();
    hasSkew_ = false;
    changeTo(scaleX_, v);
}
void DisplayObject::setScaleY(double v) {
    markScripted();
    if (hasSkew_) lookChanged();
    hasSkew_ = false;
    changeTo(scaleY_, v);
}
void DisplayObject::setRotation(double degrees) {
    markScripted();
    if (hasSkew_) lookChanged();
    hasSkew_ = false;
    changeTo(rotation_, normaliseDegrees(degrees));
}

double DisplayObject::width() const {
    return boundsIn(matrix()).width;
}
double DisplayObject::height() const {
    return boundsIn(matrix()).height;
}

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
    if (mask_) mask_->maskOf_ = nullptr;
    mask_ = std::move(m);
    if (mask_) {
        // One mask masks one object: take it from the object it masked before.
        if (mask_->maskOf_ && mask_->maskOf_ != this) mask_->maskOf_->mask_ = nullptr;
        mask_->maskOf_ = this;
    }
}

Matrix DisplayObject::matrix() const {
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
        rot = std::atan2(-m.b, -m.a);
    } else {
        rot = std::atan2(m.b, m.a);
    }
    if (sx == 0) rot = std::atan2(-m.c, m.d);
    scaleX_ = sx;
    scaleY_ = sy;
    rotation_ = normaliseDegrees(rot / kDegToRad);
    Matrix back = composeMatrix(x_, y_, scaleX_, scaleY_, rotation_);
    double err =
        std::abs(back.a - m.a) + std::abs(back.b - m.b) + std::abs(back.c - m.c) + std::abs(back.d - m.d);
    hasSkew_ = err > 1e-9 * (1 + std::abs(sx) + std::abs(sy));
    if (hasSkew_) skew_ = m;
    const double after[] = {x_, y_, scaleX_, scaleY_, rotation_};
    if (!std::equal(std::begin(before), std::end(before), std::begin(after)) || skewBefore != hasSkew_ ||
        (hasSkew_ && !(skewWas == skew_)))
        lookChanged();
}

void DisplayObject::setTransformByTimeline(const Matrix& m, double alpha) {
    applyMatrix(m);
    changeTo(alpha_, alpha);
}

void DisplayObject::setTransformByTimeline(double x, double y, double scaleX, double scaleY, double rotation,
                                           double alpha) {
    rotation = normaliseDegrees(rotation);
    // Clips re-apply their keys every frame; a still timeline must not count as a change.
    if (hasSkew_ || x_ != x || y_ != y || scaleX_ != scaleX || scaleY_ != scaleY || rotation_ != rotation ||
        alpha_ != alpha)
        lookChanged();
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
    for (const DisplayObject* p = parent_; p; p = p->parent_) m = m.then(p->matrix());
    return m;
}

Rect DisplayObject::boundsIn(const Matrix& toSpace) const {
    Rect r;
    Rect own = contentBounds();
    if (own.width > 0 || own.height > 0) r = toSpace.applyBounds(own);
    bool any = own.width > 0 || own.height > 0;
    if (auto* c = dynamic_cast<const Container*>(this)) {
        for (auto& child : c->children()) {
            Rect cb = child->boundsIn(child->matrix().then(toSpace));
            if (cb.width > 0 || cb.height > 0) {
                if (!any) {
                    r = cb;
                    any = true;
                } else {
                    double l = std::min(r.x, cb.x), t = std::min(r.y, cb.y);
                    r = {l, t, std::max(r.right(), cb.right()) - l, std::max(r.bottom(), cb.bottom()) - t};
                }
            }
        }
    }
    if (!any) {
        Point o = toSpace.apply({0, 0});
        return {o.x, o.y, 0, 0};
    }
    return r;
}

Rect DisplayObject::getBounds(const DisplayObject* space) const {
    if (space == this) return boundsIn(Matrix{});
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
    return globalToLocal(s ? s->pointer() : Stage::lastPointer()).x;
}

double DisplayObject::mouseY() const {
    Stage* s = stage();
    return globalToLocal(s ? s->pointer() : Stage::lastPointer()).y;
}

bool DisplayObject::hitShapeAt(Point global, const Matrix& concat, bool honourVisible) const {
    if (honourVisible && !visible_) return false;
    if (mask_ && !mask_->hitShapeAt(global, mask_->concatenatedMatrix(), false)) return false;
    double det = concat.a * concat.d - concat.b * concat.c;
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

bool DisplayObject::hitTestPoint(double stageX, double stageY, bool shapeFlag) const {
    if (shapeFlag) return hitShapeAt({stageX, stageY}, concatenatedMatrix(), false);
    Rect b = boundsIn(concatenatedMatrix());
    return stageX >= b.x && stageX <= b.right() && stageY >= b.y && stageY <= b.bottom() &&
           (b.width > 0 || b.height > 0);
}

bool DisplayObject::hitTestObject(const DisplayObject& other) const {
    return boundsIn(concatenatedMatrix()).intersects(other.boundsIn(other.concatenatedMatrix()));
}

EventDispatcher* DisplayObject::parentDispatcher() const {
    return parent_;
}

}  // namespace platform
