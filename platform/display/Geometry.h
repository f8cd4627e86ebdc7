/*
 * Value types for positions, boxes and transforms in double precision. Boxes are half-open and
 * count as empty unless both sides are above zero, a rule the union and overlap tests share.
 * Matrices chain left to right: scale() and rotate() append themselves through then(), so they act
 * after what the matrix already holds.
 */
#pragma once
#include <algorithm>
#include <cmath>

namespace platform {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    double left() const { return x; }
    double top() const { return y; }
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool isEmpty() const { return !(width > 0) || !(height > 0); }
    bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    // Boxes that only share an edge do not intersect: {0,0,10,10} and {10,0,5,5} give false, as 10
    // < 10 fails.
    bool intersects(const Rect& o) const {
        return !isEmpty() && !o.isEmpty() && o.x < right() && o.right() > x && o.y < bottom() && o.bottom() > y;
    }
    // An empty box adds nothing, not even its position, so a running union can start from a
    // default Rect.
    Rect unite(const Rect& o) const {
        if (isEmpty()) return o;
        if (o.isEmpty()) return *this;
        double l = std::min(x, o.x), t = std::min(y, o.y);
        return {l, t, std::max(right(), o.right()) - l, std::max(bottom(), o.bottom()) - t};
    }
    Rect intersection(const Rect& o) const {
        double l = std::max(x, o.x), t = std::max(y, o.y);
        double r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        if (r <= l || b <= t) return {};
        return {l, t, r - l, b - t};
    }
    bool operator==(const Rect&) const = default;
};

// 2D affine matrix: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Matrix identity() { return {}; }
    // this then m (m applied after this).
    Matrix then(const Matrix& m) const {
        return {a * m.a + b * m.c,        a * m.b + b * m.d,        c * m.a + d * m.c,
                c * m.b + d * m.d,        tx * m.a + ty * m.c + m.tx, tx * m.b + ty * m.d + m.ty};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Matrix inverted() const {
        double det = a * d - b * c;
        // No inverse exists here; the result sends every point to (-tx, -ty) instead of dividing
        // by zero.
        if (det == 0) return {0, 0, 0, 0, -tx, -ty};
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    // Turning moves the extremes to other corners, so all four are mapped: {0,0,10,20} turned a
    // quarter becomes about {-20,0,20,10}.
    Rect applyBounds(const Rect& r) const {
        Point p[4] = {apply({r.x, r.y}), apply({r.right(), r.y}), apply({r.x, r.bottom()}),
                      apply({r.right(), r.bottom()})};
        double l = p[0].x, t = p[0].y, rr = p[0].x, bb = p[0].y;
        for (auto& q : p) {
            l = std::min(l, q.x);
            t = std::min(t, q.y);
            rr = std::max(rr, q.x);
            bb = std::max(bb, q.y);
        }
        return {l, t, rr - l, bb - t};
    }
    void translate(double dx, double dy) {
        tx += dx;
        ty += dy;
    }
    // Scales the offset too: tx 5 becomes 10 under sx 2.
    void scale(double sx, double sy) { *this = then({sx, 0, 0, sy, 0, 0}); }
    void rotate(double radians) {
        double cs = std::cos(radians), sn = std::sin(radians);
        *this = then({cs, sn, -sn, cs, 0, 0});
    }
    bool operator==(const Matrix&) const = default;
};

}  // namespace platform
