/*
 * Records drawing commands twice over: as exact segments for the renderer and as flattened
 * polygons for bounds and hit tests. Each drawing command goes through current(), which opens a
 * path with the styles of that moment, and a style change ends that path so the next command
 * starts another at the pen. Shapes, arcs and SVG path data are broken down into moveTo, lineTo,
 * the curve calls and closePath. Commands that alter the drawing take a new stamp and report the
 * change through touch().
 */
#include "platform/display/Graphics.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>

#include "platform/display/DisplayObject.h"

namespace platform {

namespace {
constexpr double kKappa = 0.5522847498307936;  // cubic approximation of a quarter ellipse

// About one step per 3 units of length, kept within 4 to 64: a length of 30 gives 10 steps, 1000
// gives 64.
int flattenSteps(double approxLength) {
    // Clamped before the conversion: a huge or NaN length must not overflow an int.
    double n = std::ceil(approxLength / 3.0);
    // Written as a negated test so that NaN also lands here.
    if (!(n > 4)) return 4;
    return n >= 64 ? 64 : static_cast<int>(n);
}

double dist(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Winding number of a closed polygon around (x, y).
int winding(const std::vector<Point>& poly, double x, double y) {
    int w = 0;
    size_t n = poly.size();
    if (n < 3) return 0;
    for (size_t i = 0; i < n; ++i) {
        const Point& a = poly[i];
        const Point& b = poly[(i + 1) % n];
        // An edge covers its lower y but not its upper one, so a vertex shared by two edges is
        // counted once and level edges never count. The cross product tells which side of the edge
        // the point is on. For the square (0,0), (10,0), (10,10), (0,10) and the point (5,5), only
        // the edge at x = 10 counts: 0*5 - (-5)*10 = 50 > 0, so w is 1.
        if (a.y <= y) {
            if (b.y > y && (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y) > 0) ++w;
        } else {
            if (b.y <= y && (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y) < 0) --w;
        }
    }
    return w;
}

bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}
bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Tokeniser for SVG path data.
struct PathReader {
    StringView s;
    size_t i = 0;

    void skipSpace() {
        while (i < s.size() && isSpace(s[i])) ++i;
    }
    void skipSeparator() {
        skipSpace();
        if (i < s.size() && s[i] == u',') {
            ++i;
            skipSpace();
        }
    }
    bool atEnd() {
        skipSpace();
        return i >= s.size();
    }
    // Only looks ahead: the position is restored, so number() skips the same separator again.
    bool atNumber() {
        size_t save = i;
        skipSeparator();
        bool yes = i < s.size() && (isDigit(s[i]) || s[i] == u'.' || s[i] == u'-' || s[i] == u'+');
        i = save;
        return yes;
    }
    // Reads the longest number that fits and stops there, so packed data splits as SVG expects:
    // "10-20" is 10 and -20, "1.5.5" is 1.5 and .5. At least one digit is required, before or
    // after the dot.
    bool number(double& out) {
        skipSeparator();
        size_t b = i;
        std::string text;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) text.push_back(static_cast<char>(s[i++]));
        size_t digits = 0;
        while (i < s.size() && isDigit(s[i])) text.push_back(static_cast<char>(s[i++])), ++digits;
        if (i < s.size() && s[i] == u'.') {
            text.push_back('.');
            ++i;
            while (i < s.size() && isDigit(s[i])) text.push_back(static_cast<char>(s[i++])), ++digits;
        }
        if (!digits) {
            i = b;
            return false;
        }
        if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
            // An "e" without digits after it is not an exponent; the position goes back to it and
            // the number ends before it.
            size_t save = i;
            std::string ex = "e";
            ++i;
            if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ex.push_back(static_cast<char>(s[i++]));
            size_t ed = 0;
            while (i < s.size() && isDigit(s[i])) ex.push_back(static_cast<char>(s[i++])), ++ed;
            if (ed)
                text += ex;
            else
                i = save;
        }
        out = std::strtod(text.c_str(), nullptr);
        // A value too large for a double, such as 1e999, becomes infinity and counts as a syntax
        // error, which keeps infinities read from the data out of the geometry.
        return std::isfinite(out);
    }
    // Takes a single character, since arc flags may be packed without separators: "01" is two
    // flags, where number() would read one value.
    bool flag(bool& out) {
        skipSeparator();
        if (i < s.size() && (s[i] == u'0' || s[i] == u'1')) {
            out = s[i++] == u'1';
            return true;
        }
        return false;
    }
};
}  // namespace

void Graphics::Owner::changed() const {
    if (!object) return;
    object->boundsChanged();
    object->contentChanged();
}

uint64_t Graphics::Stamp::next() {
    static std::atomic<uint64_t> counter{0};
    // Relaxed order is enough because a stamp only has to be unique; it guards no other data. The
    // first stamp is 1.
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Besides the paths this resets both styles and puts the pen back at the origin, so later drawing
// needs its styles set again.
void Graphics::clear() {
    touch();
    paths_.clear();
    fill_ = {};
    line_ = {};
    open_ = polyOpen_ = false;
    pen_ = start_ = {};
}

// Adds nothing to the path itself. The next drawing command sees the flags and opens a new path
// with the styles then in force.
void Graphics::finishCurrent() {
    open_ = false;
    polyOpen_ = false;
}

// The path is created on first use, so style calls with no drawing between them leave no empty
// paths. The reference points into a vector and is good only until another path is added.
GraphicsPath& Graphics::current() {
    if (!open_) {
        GraphicsPath p;
        p.fill = fill_;
        p.line = line_;
        // Drawing carries on from where the pen stands.
        p.segments.push_back({PathSegment::Op::MoveTo, pen_.x, pen_.y});
        paths_.push_back(std::move(p));
        start_ = pen_;
        open_ = true;
        polyOpen_ = false;
    }
    return paths_.back();
}

// A new polygon begins with the pen position, so callers must add their points before they move
// pen_.
void Graphics::addPoint(Point p) {
    auto& path = current();
    if (!polyOpen_) {
        path.polygons.push_back({pen_});
        polyOpen_ = true;
    }
    path.polygons.back().push_back(p);
}

void Graphics::lineStyle(double thickness, uint32_t color, double alpha) {
    touch();
    finishCurrent();
    // NaN becomes -1, the value for no stroke, so later comparisons on thickness behave.
    line_.thickness = std::isnan(thickness) ? -1 : thickness;
    // Opacity comes from alpha alone; a top byte in the colour is dropped, so 0x80FF0000 is stored
    // as 0xFF0000.
    line_.color = color & 0xFFFFFF;
    line_.alpha = std::clamp(alpha, 0.0, 1.0);
}

void Graphics::beginFill(uint32_t color, double alpha) {
    touch();
    finishCurrent();
    // Starting from a fresh style drops the colour lists of an earlier gradient.
    fill_ = {};
    fill_.kind = FillStyle::Kind::Solid;
    fill_.color = color & 0xFFFFFF;
    fill_.alpha = std::clamp(alpha, 0.0, 1.0);
}

void Graphics::beginGradientFill(const GradientFill& g) {
    touch();
    finishCurrent();
    fill_ = {};
    fill_.kind = FillStyle::Kind::Gradient;
    fill_.gradient = g;
}

void Graphics::endFill() {
    touch();
    finishCurrent();
    fill_ = {};
}

void Graphics::moveTo(double x, double y) {
    touch();
    auto& path = current();
    path.segments.push_back({PathSegment::Op::MoveTo, x, y});
    pen_ = start_ = {x, y};
    // The next line or curve starts a separate polygon, so no edge joins the two outlines in hit
    // tests. A move alone adds no polygon and so does not widen bounds().
    polyOpen_ = false;
}

void Graphics::lineTo(double x, double y) {
    touch();
    addPoint({x, y});
    // addPoint() has made sure that a path is open, so back() is valid here.
    paths_.back().segments.push_back({PathSegment::Op::LineTo, x, y});
    pen_ = {x, y};
}

// The hit-test outline gets points on the quadratic curve, while the renderer gets the curve
// itself. The control polygon is at least as long as the curve, so its length is a cautious basis
// for the step count. At k = n, t is 1 and the last point is the end point.
void Graphics::curveTo(double cx, double cy, double x, double y) {
    touch();
    Point p0 = pen_, c{cx, cy}, p1{x, y};
    int n = flattenSteps(dist(p0, c) + dist(c, p1));
    for (int k = 1; k <= n; ++k) {
        double t = double(k) / n, u = 1 - t;
        addPoint(
            {u * u * p0.x + 2 * u * t * c.x + t * t * p1.x, u * u * p0.y + 2 * u * t * c.y + t * t * p1.y});
    }
    PathSegment seg{PathSegment::Op::CurveTo, x, y};
    seg.cx1 = cx;
    seg.cy1 = cy;
    paths_.back().segments.push_back(seg);
    pen_ = p1;
}

void Graphics::cubicCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    touch();
    Point p0 = pen_, c1{c1x, c1y}, c2{c2x, c2y}, p1{x, y};
    int n = flattenSteps(dist(p0, c1) + dist(c1, c2) + dist(c2, p1));
    for (int k = 1; k <= n; ++k) {
        double t = double(k) / n, u = 1 - t;
        double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        addPoint(
            {b0 * p0.x + b1 * c1.x + b2 * c2.x + b3 * p1.x, b0 * p0.y + b1 * c1.y + b2 * c2.y + b3 * p1.y});
    }
    PathSegment seg{PathSegment::Op::CubicTo, x, y};
    seg.cx1 = c1x;
    seg.cy1 = c1y;
    seg.cx2 = c2x;
    seg.cy2 = c2y;
    paths_.back().segments.push_back(seg);
    // Moved only now, because the first addPoint() may need the old pen as the start of its
    // polygon.
    pen_ = p1;
}

// Puts the pen back at the start of the sub-path, so a lineTo() that follows without a moveTo()
// sets out from there in a new polygon.
void Graphics::closePath() {
    touch();
    auto& path = current();
    path.segments.push_back({PathSegment::Op::Close, start_.x, start_.y});
    pen_ = start_;
    polyOpen_ = false;
}

void Graphics::drawRect(double x, double y, double w, double h) {
    touch();
    moveTo(x, y);
    lineTo(x + w, y);
    lineTo(x + w, y + h);
    lineTo(x, y + h);
    lineTo(x, y);
    closePath();
}

// ellipseW and ellipseH are full corner diameters, and a negative or NaN ellipseH copies the
// width. Radii stop at half the side: with w = 100, ellipseW = 20 gives rx = 10 and ellipseW = 300
// gives rx = 50.
void Graphics::drawRoundRect(double x, double y, double w, double h, double ellipseW, double ellipseH) {
    touch();
    if (ellipseH < 0 || std::isnan(ellipseH)) ellipseH = ellipseW;
    double rx = std::min(std::abs(ellipseW) / 2, std::abs(w) / 2);
    double ry = std::min(std::abs(ellipseH) / 2, std::abs(h) / 2);
    // Without a usable radius on both axes the corners are square; NaN ends up here too.
    if (!(rx > 0) || !(ry > 0)) {
        drawRect(x, y, w, h);
        return;
    }
    double r = x + w, b = y + h, kx = kKappa * rx, ky = kKappa * ry;
    moveTo(x + rx, y);
    lineTo(r - rx, y);
    cubicCurveTo(r - rx + kx, y, r, y + ry - ky, r, y + ry);
    lineTo(r, b - ry);
    cubicCurveTo(r, b - ry + ky, r - rx + kx, b, r - rx, b);
    lineTo(x + rx, b);
    cubicCurveTo(x + rx - kx, b, x, b - ry + ky, x, b - ry);
    lineTo(x, y + ry);
    cubicCurveTo(x, y + ry - ky, x + rx - kx, y, x + rx, y);
    closePath();
}

void Graphics::drawCircle(double x, double y, double r) {
    touch();
    drawEllipse(x - r, y - r, 2 * r, 2 * r);
}

// Four quarter curves starting at the rightmost point. For positive sizes they run the same way
// round as drawRect() and drawRoundRect(), so overlapping shapes in one path add to the winding
// number and stay filled instead of cutting holes.
void Graphics::drawEllipse(double x, double y, double w, double h) {
    touch();
    double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry, kx = kKappa * rx, ky = kKappa * ry;
    moveTo(cx + rx, cy);
    cubicCurveTo(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    cubicCurveTo(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    cubicCurveTo(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    cubicCurveTo(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    closePath();
}

void Graphics::arcTo(double rx, double ry, double rotationDeg, bool largeArc, bool sweep, double x,
                     double y) {
    // Endpoint to centre parameterisation, then cubic pieces of at most a quarter turn.
    Point p0 = pen_, p1{x, y};
    // An arc that ends where it starts draws nothing, even with the large-arc flag, since its
    // centre could not be determined.
    if (p0 == p1) return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        lineTo(x, y);
        return;
    }
    double phi = rotationDeg * std::numbers::pi / 180, cs = std::cos(phi), sn = std::sin(phi);
    double dx2 = (p0.x - p1.x) / 2, dy2 = (p0.y - p1.y) / 2;
    double x1p = cs * dx2 + sn * dy2, y1p = -sn * dx2 + cs * dy2;
    // Above 1 the ellipse is too small to reach both ends, so both radii grow by the same factor
    // until it just does. With radii 5 and ends 20 apart, lambda is 4 and the radii become 10.
    double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    // After such growth num should be zero but may round to slightly below it; the max keeps the
    // square root from giving NaN.
    double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    // Two centres fit the same ends and radii; the two flags together pick one.
    if (largeArc == sweep) coef = -coef;
    double cxp = coef * rx * y1p / ry, cyp = -coef * ry * x1p / rx;
    double cx = cs * cxp - sn * cyp + (p0.x + p1.x) / 2, cy = sn * cxp + cs * cyp + (p0.y + p1.y) / 2;
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry, vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    double theta1 = angle(1, 0, ux, uy), dtheta = angle(ux, uy, vx, vy);
    // angle() gives the shorter way round, so a full turn is added or taken off when its sign
    // disagrees with the sweep direction.
    if (!sweep && dtheta > 0) dtheta -= 2 * std::numbers::pi;
    if (sweep && dtheta < 0) dtheta += 2 * std::numbers::pi;
    if (!std::isfinite(dtheta) || !std::isfinite(theta1)) {  // coordinates out of all range
        lineTo(x, y);
        return;
    }
    // The small subtraction stops rounding from adding a piece: exactly half a turn gives 2
    // pieces, not 3.
    int n = std::max(1, static_cast<int>(std::ceil(std::abs(dtheta) / (std::numbers::pi / 2) - 1e-9)));
    // Handle length for a piece of angle delta on the unit circle; for a quarter turn it is about
    // 0.5523, the same as kKappa.
    double delta = dtheta / n, t = 4.0 / 3.0 * std::tan(delta / 4);
    auto map = [&](double px, double py) {
        return Point{cx + rx * px * cs - ry * py * sn, cy + rx * px * sn + ry * py * cs};
    };
    for (int k = 0; k < n; ++k) {
        double a1 = theta1 + k * delta, a2 = a1 + delta;
        Point c1 = map(std::cos(a1) - t * std::sin(a1), std::sin(a1) + t * std::cos(a1));
        Point c2 = map(std::cos(a2) + t * std::sin(a2), std::sin(a2) - t * std::cos(a2));
        // The last piece ends on the given point itself, so rounding cannot shift the pen for the
        // commands that follow.
        Point e = k == n - 1 ? p1 : map(std::cos(a2), std::sin(a2));
        cubicCurveTo(c1.x, c1.y, c2.x, c2.y, e.x, e.y);
    }
}

bool Graphics::drawPath(StringView data) {
    touch();
    PathReader r{data};
    char16_t cmd = 0;
    // cur follows the pen: each command ends with both at the same place, which arcTo() and the
    // curve calls rely on, as they start from pen_.
    Point cur{0, 0}, subStart{0, 0};
    Point lastCubic{0, 0}, lastQuad{0, 0};
    char16_t prev = 0;  // upper-case letter of the previous command
    while (!r.atEnd()) {
        char16_t c = r.s[r.i];
        bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        if (letter) {
            // The letter stays in force for further argument groups, so "L1 1 2 2" draws two
            // lines. After Z there are no arguments to repeat, and a number there is an error.
            cmd = c;
            ++r.i;
        } else if (cmd == 0 || cmd == u'Z' || cmd == u'z' || !r.atNumber()) {
            return false;
        }
        bool rel = cmd >= u'a';
        char16_t up = rel ? char16_t(cmd - 32) : cmd;
        // The data must open with a move. A leading "m" acts as absolute because cur is still the
        // origin.
        if (prev == 0 && up != u'M') return false;
        Point base = rel ? cur : Point{0, 0};
        double v[7];
        auto read = [&](int n) {
            for (int k = 0; k < n; ++k)
                if (!r.number(v[k])) return false;
            return true;
        };
        switch (up) {
            case u'M':
                if (!read(2)) return false;
                cur = {base.x + v[0], base.y + v[1]};
                subStart = cur;
                moveTo(cur.x, cur.y);
                cmd = rel ? u'l' : u'L';  // further pairs are line-tos
                break;
            case u'L':
                if (!read(2)) return false;
                cur = {base.x + v[0], base.y + v[1]};
                lineTo(cur.x, cur.y);
                break;
            case u'H':
                if (!read(1)) return false;
                cur.x = base.x + v[0];
                lineTo(cur.x, cur.y);
                break;
            case u'V':
                if (!read(1)) return false;
                cur.y = (rel ? cur.y : 0) + v[0];
                lineTo(cur.x, cur.y);
                break;
            case u'C':
            case u'S': {
                Point c1;
                if (up == u'C') {
                    if (!read(6)) return false;
                    c1 = {base.x + v[0], base.y + v[1]};
                } else {
                    if (!read(4)) return false;
                    // Moves the four values into the places where C keeps its second control point
                    // and end, so both share the code below.
                    v[4] = v[2], v[5] = v[3], v[2] = v[0], v[3] = v[1];
                    // The first handle mirrors the last one about the current point: with cur
                    // (10,0) and lastCubic (8,4) it is (12,-4). After any other command lastCubic
                    // is stale, so the current point is used.
                    c1 = (prev == u'C' || prev == u'S')
                             ? Point{2 * cur.x - lastCubic.x, 2 * cur.y - lastCubic.y}
                             : cur;
                }
                Point c2{base.x + v[2], base.y + v[3]};
                cur = {base.x + v[4], base.y + v[5]};
                cubicCurveTo(c1.x, c1.y, c2.x, c2.y, cur.x, cur.y);
                lastCubic = c2;
                break;
            }
            case u'Q':
            case u'T': {
                Point q;
                if (up == u'Q') {
                    if (!read(4)) return false;
                    q = {base.x + v[0], base.y + v[1]};
                    v[0] = v[2], v[1] = v[3];
                } else {
                    if (!read(2)) return false;
                    q = (prev == u'Q' || prev == u'T') ? Point{2 * cur.x - lastQuad.x, 2 * cur.y - lastQuad.y}
                                                       : cur;
                }
                cur = {base.x + v[0], base.y + v[1]};
                curveTo(q.x, q.y, cur.x, cur.y);
                // T stores its mirrored point too, so a chain of T commands keeps reflecting from
                // one to the next.
                lastQuad = q;
                break;
            }
            case u'A': {
                bool large = false, sweep = false;
                // The whole group is read before anything is drawn, so a broken arc leaves no part
                // of itself behind.
                if (!r.number(v[0]) || !r.number(v[1]) || !r.number(v[2]) || !r.flag(large) ||
                    !r.flag(sweep) || !r.number(v[3]) || !r.number(v[4]))
                    return false;
                Point to{base.x + v[3], base.y + v[4]};
                arcTo(v[0], v[1], v[2], large, sweep, to.x, to.y);
                cur = to;
                break;
            }
            case u'Z':
                closePath();
                cur = subStart;
                break;
            default:
                return false;
        }
        prev = up;
    }
    return true;
}

Rect Graphics::bounds() const {
    double l = std::numeric_limits<double>::infinity(), t = l, r = -l, b = -l;
    for (auto& path : paths_) {
        // Each path widens by its own stroke: a line from (0,0) to (10,0) of thickness 4 gives
        // {-2,-2,14,4}.
        double half = path.line.thickness > 0 ? path.line.thickness / 2 : 0;
        for (auto& poly : path.polygons)
            for (auto& p : poly) {
                l = std::min(l, p.x - half);
                t = std::min(t, p.y - half);
                r = std::max(r, p.x + half);
                b = std::max(b, p.y + half);
            }
    }
    // The limits are still crossed only when no point was seen.
    if (l > r) return {};
    return {l, t, r - l, b - t};
}

// Only fills count, so a path with a stroke alone is never hit.
bool Graphics::hitFill(double x, double y) const {
    for (auto& path : paths_) {
        if (path.fill.kind == FillStyle::Kind::None) continue;
        int w = 0;
        // Summed over the path before the test, so an inner outline drawn the other way round
        // cancels the outer one (1 - 1 = 0) and leaves a hole. Unclosed outlines are treated as
        // closed.
        for (auto& poly : path.polygons) w += winding(poly, x, y);
        if (w != 0) return true;
    }
    return false;
}

}  // namespace platform
