#pragma once
// Vector drawing commands of a Shape or Container, kept for the renderer and hit testing.
#include <cstdint>
#include <vector>

#include "platform/core/String.h"
#include "platform/display/DisplayVersion.h"
#include "platform/display/Geometry.h"

namespace platform {

class DisplayObject;

struct GradientFill {
    bool radial = false;
    std::vector<uint32_t> colors;  // 0xRRGGBB
    std::vector<double> alphas;    // 0..1
    std::vector<double> ratios;    // 0..255
    Matrix matrix;                 // maps the unit gradient box (-819.2..819.2) as the runtime does
};

struct FillStyle {
    enum class Kind { None, Solid, Gradient } kind = Kind::None;
    uint32_t color = 0;  // 0xRRGGBB
    double alpha = 1;
    GradientFill gradient;
};

struct LineStyle {
    double thickness = -1;  // < 0: no stroke (NaN in the runtime)
    uint32_t color = 0;
    double alpha = 1;
};

// One sub-path, already flattened for hit testing; the renderer uses `segments` for exact curves.
struct PathSegment {
    enum class Op { MoveTo, LineTo, CurveTo, CubicTo, Close } op;
    double x = 0, y = 0, cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
};

// One filled and/or stroked path: the drawing between two style changes.
struct GraphicsPath {
    FillStyle fill;
    LineStyle line;
    std::vector<PathSegment> segments;
    std::vector<std::vector<Point>> polygons;  // flattened closed outlines (fill hit test)
};

class Graphics {
public:
    void clear();
    void lineStyle(double thickness = -1, uint32_t color = 0, double alpha = 1);
    void beginFill(uint32_t color, double alpha = 1);
    void beginGradientFill(const GradientFill& g);
    void endFill();
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double cx, double cy, double x, double y);
    void cubicCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void drawRect(double x, double y, double w, double h);
    void drawRoundRect(double x, double y, double w, double h, double ellipseW, double ellipseH = -1);
    void drawCircle(double x, double y, double r);
    void drawEllipse(double x, double y, double w, double h);
    // SVG path data (M L H V C S Q T A Z, absolute and relative). Returns false on a syntax error
    // (what was read before it stays).
    bool drawPath(StringView svgPathData);

    const std::vector<GraphicsPath>& paths() const { return paths_; }
    bool empty() const { return paths_.empty(); }
    Rect bounds() const;            // including half the stroke width
    bool hitFill(double x, double y) const;  // inside any filled path (non-zero rule)

    // Ends the current sub-path back at its start (SVG "Z").
    void closePath();

    // Changes with every drawing command and clear(). Stamps come from one counter shared by
    // all drawings (a copy takes a new one), so a cache keyed by address and stamp never
    // mistakes a new drawing for an old one.
    uint64_t version() const { return stamp_.value; }

    // The Shape or Container that draws this: told when the drawing's extent may change.
    void ownedBy(const DisplayObject* owner) { owner_.object = owner; }

private:
    // A copy belongs to no object; a drawing assigned over this one keeps this one's owner,
    // whose extent it changes.
    struct Owner {
        const DisplayObject* object = nullptr;
        Owner() = default;
        Owner(const Owner&) {}
        Owner& operator=(const Owner&) {
            changed();
            return *this;
        }
        void changed() const;
    };
    struct Stamp {
        uint64_t value = next();
        Stamp() = default;
        Stamp(const Stamp&) : value(next()) {}
        Stamp& operator=(const Stamp&) {
            value = next();
            return *this;
        }
        static uint64_t next();
    };
    void touch() {
        stamp_.value = Stamp::next();
        if (owner_.object) {
            owner_.changed();
            detail::objectChanged();
        } else {
            displayChanged();
        }
    }

    GraphicsPath& current();
    void finishCurrent();
    void addPoint(Point p);
    void arcTo(double rx, double ry, double rotationDeg, bool largeArc, bool sweep, double x, double y);
    std::vector<GraphicsPath> paths_;
    FillStyle fill_;
    LineStyle line_;
    bool open_ = false;
    bool polyOpen_ = false;  // the last polygon of the current path is still being drawn
    Point pen_, start_;
    Stamp stamp_;
    Owner owner_;  // last: assigned after the drawing it tells of
};

}  // namespace platform
