#pragma once
// A picture wrapped round a sphere and seen in perspective from a fixed eye on the x axis.
// Only the half of the sphere away from the eye is drawn, so the user looks into it as into a
// bowl and sees the picture from inside. Dragging turns it. The source is cut once into 10 by
// 10 pieces; a render turns the 11 by 11 vertices, sorts the cells farthest first (a stable
// sort, so equal distances always draw in the same order) and maps each far cell's piece onto
// its projected quadrilateral.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/Container.h"
#include "platform/render/BitmapTriangles.h"

namespace darkBox {

class BitmapSphere : public platform::Container {
  public:
    static constexpr double focalLength = 2000;
    static constexpr int meshSize = 10;

    // The view only reads the source.
    explicit BitmapSphere(const platform::BitmapData& source);
    ~BitmapSphere() override;
    static std::shared_ptr<BitmapSphere> create(const platform::BitmapData& source);

    void lock() { locked_ = true; }
    void unLock() { locked_ = false; }
    void changeBackColor(uint32_t c) { backColor_ = c; }
    void changeBackSize(double w, double h = -1);
    void destroy();

    // Renders at the given angles (degrees); the view's own turning calls it.
    void render(double thetaDeg, double phiDeg);

    double theta() const { return theta_; }
    double phi() const { return phi_; }
    int radius() const { return r_; }
    int pieceWidth() const { return pieceW_; }
    int pieceHeight() const { return pieceH_; }
    double backSize() const { return backSize_; }
    uint32_t backColor() const { return backColor_; }
    bool turning() const { return turning_; }
    bool locked() const { return locked_; }
    const std::shared_ptr<platform::Container>& board() const { return board_; }
    const std::shared_ptr<platform::BitmapTriangles>& ball() const { return ball_; }

  private:
    struct Vertex {
        double x, y, z;
    };
    void attach();
    void onFrame();
    bool pointerOnSphere() const;

    int r_ = 0;
    double pieceStepW_ = 0, pieceStepH_ = 0;
    int pieceW_ = 0, pieceH_ = 0;
    std::array<std::array<Vertex, meshSize + 1>, meshSize + 1> v_{};
    std::array<std::array<std::shared_ptr<platform::BitmapData>, meshSize>, meshSize> pieces_{};
    double theta_ = 180, phi_ = 60;
    bool locked_ = false;
    bool turning_ = false;
    double lastX_ = 0, lastY_ = 0;
    double backSize_ = 0;
    uint32_t backColor_ = 0x000000;
    std::shared_ptr<platform::Container> board_;
    std::shared_ptr<platform::Shape> background_;
    std::shared_ptr<platform::BitmapTriangles> ball_;
    std::vector<platform::ListenerHandle> listeners_;
};

}  // namespace darkBox
