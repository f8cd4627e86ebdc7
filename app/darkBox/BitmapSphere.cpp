/*
 * Cuts a picture into tiles, lays them on a sphere and redraws it as the user drags. The
 * constructor computes the unturned vertices and the tiles once; render only turns, projects,
 * sorts and draws them. create is the way in for an interactive view, because it also calls
 * attach; a sphere built directly is drawn but does not turn. A press only records the pointer and
 * sets turning_, and the frame handler does the turning until release or until the pointer leaves
 * the sphere.
 */
#include "app/darkBox/BitmapSphere.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/events/InputEvents.h"

namespace darkBox {

using platform::BitmapData;
using platform::Event;
using platform::MouseEvent;
using platform::Point;

namespace {
constexpr double kRad = std::numbers::pi / 180;
}  // namespace

std::shared_ptr<BitmapSphere> BitmapSphere::create(const BitmapData& source) {
    auto s = std::make_shared<BitmapSphere>(source);
    s->attach();
    return s;
}

BitmapSphere::BitmapSphere(const BitmapData& source) {
    const int W = source.width(), H = source.height();
    constexpr double pi = std::numbers::pi;
    // The picture's width becomes the equator: 2000 / 6.283 = 318.3, so r_ is 318.
    r_ = static_cast<int>(std::floor(W / (2 * pi)));
    // The exact steps are kept beside the truncated sizes so that start columns do not drift: a
    // width of 1005 gives pieces 100 wide starting at 0, 100, 201 and 301.
    pieceStepW_ = double(W) / meshSize;
    pieceStepH_ = double(H) / meshSize;
    pieceW_ = static_cast<int>(pieceStepW_);
    pieceH_ = static_cast<int>(pieceStepH_);
    for (int i = 0; i <= meshSize; ++i)
        for (int j = 0; j <= meshSize; ++j) {
            // a runs a full circle round the z axis, b half a circle from pole to pole. The column
            // at i = 10 repeats the one at i = 0 and closes the seam.
            const double a = 2 * pi * i / meshSize, b = pi * j / meshSize;
            v_[i][j] = {r_ * std::cos(a) * std::sin(b), r_ * std::sin(a) * std::sin(b), r_ * std::cos(b)};
        }
    // Each piece its own opaque bitmap, white where the source does not reach.
    for (int i = 0; i < meshSize; ++i)
        for (int j = 0; j < meshSize; ++j) {
            // A side under 10 pixels gives a piece size of 0; the bitmap still gets one pixel,
            // which stays white.
            auto piece = BitmapData::create(std::max(pieceW_, 1), std::max(pieceH_, 1), false, 0xFFFFFFFF);
            const int sx = static_cast<int>(i * pieceStepW_), sy = static_cast<int>(j * pieceStepH_);
            uint32_t* out = piece->data();
            const uint32_t* in = source.data();
            for (int y = 0; y < pieceH_; ++y) {
                const int yy = sy + y;
                if (yy < 0 || yy >= H) continue;
                const int n = std::min(pieceW_, W - sx);
                for (int x = 0; x < n; ++x)
                    out[size_t(y) * piece->width() + x] = in[size_t(yy) * W + sx + x] | 0xFF000000u;
            }
            pieces_[i][j] = piece;
        }
    backSize_ = 3.0 * r_ + 50;
    board_ = platform::Container::create();
    background_ = platform::Shape::create();
    ball_ = platform::BitmapTriangles::create();
    board_->addChild(background_);
    board_->addChild(ball_);
    addChild(board_);
    render(theta_, phi_);
}

BitmapSphere::~BitmapSphere() {
    // The handlers capture this, while board_ is shared and may outlive the sphere.
    for (auto& h : listeners_) board_->removeEventListener(h);
}

void BitmapSphere::attach() {
    // Pressing where the sphere is drawn starts a turn, unless locked.
    listeners_.push_back(board_->addEventListener(MouseEvent::MOUSE_DOWN, [this](Event&) {
        if (locked_) return;
        lastX_ = board_->mouseX();
        lastY_ = board_->mouseY();
        turning_ = true;
    }));
    listeners_.push_back(
        board_->addEventListener(MouseEvent::MOUSE_UP, [this](Event&) { turning_ = false; }));
    listeners_.push_back(board_->addEventListener(Event::ENTER_FRAME, [this](Event&) { onFrame(); }));
}

bool BitmapSphere::pointerOnSphere() const {
    // Off the stage the answer is false, which makes onFrame end the turn.
    if (!board_->stage()) return false;
    const Point local{ball_->mouseX(), ball_->mouseY()};
    return ball_->hitContent(local.x, local.y);
}

void BitmapSphere::onFrame() {
    if (!turning_) return;
    // The pointer leaving the sphere ends the turn, with the button down or not.
    if (!pointerOnSphere()) {
        turning_ = false;
        return;
    }
    const double x = board_->mouseX(), y = board_->mouseY();
    const double dx = x - lastX_, dy = y - lastY_;
    lastX_ = x;
    lastY_ = y;
    // Two units of movement make one degree: 40 right and 20 down add 20 to theta_ and 10 to phi_.
    // theta_ may grow without limit, since sine and cosine repeat; phi_ stops at the poles.
    theta_ += dx / 2;
    phi_ = std::clamp(phi_ + dy / 2, 0.0, 180.0);
    render(theta_, phi_);
}

// The angles are not stored, so after a call from outside the next drag goes on from theta_ and
// phi_.
void BitmapSphere::render(double thetaDeg, double phiDeg) {
    const double t = thetaDeg * kRad, p = phiDeg * kRad;
    const double ct = std::cos(t), st = std::sin(t), cp = std::cos(p), sp = std::sin(p);
    ball_->clear();
    Vertex turned[meshSize + 1][meshSize + 1];
    Point projected[meshSize + 1][meshSize + 1];
    for (int i = 0; i <= meshSize; ++i)
        for (int j = 0; j <= meshSize; ++j) {
            const Vertex& v = v_[i][j];
            Vertex& o = turned[i][j];
            // o.x is the depth towards the eye, o.y and o.z span the picture plane. Angles 0 and
            // 90 leave a vertex where it was.
            o.x = v.x * ct * sp + v.y * st * sp + v.z * cp;
            o.y = -v.x * st + v.y * ct;
            o.z = -v.x * ct * cp - v.y * st * cp + v.z * sp;
            // Perspective scale: depth 0 keeps its size, and the far side of a radius of 318 gives
            // 2000 / 2318 = 0.863. The divisor stays positive while the radius is below
            // focalLength.
            const double k = focalLength / (focalLength - o.x);
            projected[i][j] = {k * o.y, -k * o.z};
        }
    struct Cell {
        double d;
        int i, j;
    };
    std::array<Cell, meshSize * meshSize> cells;
    for (int i = 0; i < meshSize; ++i)
        for (int j = 0; j < meshSize; ++j) {
            const Vertex &a = turned[i][j], &b = turned[i + 1][j], &c = turned[i][j + 1],
                         &d = turned[i + 1][j + 1];
            const double X = (a.x + b.x + c.x + d.x) / 4, Y = (a.y + b.y + c.y + d.y) / 4,
                         Z = (a.z + b.z + c.z + d.z) / 4;
            // Distance from the eye at (focalLength, 0, 0) to the mean of the cell's corners.
            cells[size_t(i) * meshSize + j] = {
                std::sqrt((focalLength - X) * (focalLength - X) + Y * Y + Z * Z), i, j};
        }
    std::stable_sort(cells.begin(), cells.end(), [](const Cell& x, const Cell& y) { return x.d > y.d; });
    for (const Cell& c : cells) {
        // The eye's half of the sphere is left out.
        if (c.d < focalLength) break;
        // The corners go round the quadrilateral, unlike a, b, c, d above.
        ball_->drawBitmapQuad(pieces_[c.i][c.j], projected[c.i][c.j], projected[c.i + 1][c.j],
                              projected[c.i + 1][c.j + 1], projected[c.i][c.j + 1]);
    }
}

// A negative height, as by default, means a square.
void BitmapSphere::changeBackSize(double w, double h) {
    if (h < 0) h = w;
    backSize_ = w;
    ball_->setX(w / 2);
    ball_->setY(h / 2);
}

void BitmapSphere::destroy() {
    for (auto& h : listeners_) board_->removeEventListener(h);
    // Emptied so that the destructor does not remove the same handles again.
    listeners_.clear();
    turning_ = false;
    ball_->clear();
    background_->graphics().clear();
}

}  // namespace darkBox
