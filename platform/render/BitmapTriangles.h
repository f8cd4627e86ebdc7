#pragma once
// A drawing made of bitmap-filled triangles: each triangle shows its bitmap under the affine
// transform that takes three bitmap points onto its corners, without smoothing and without
// repeating the bitmap. Hit testing counts the triangles' area only.
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/DisplayObject.h"

namespace platform {

class BitmapTriangles : public DisplayObject {
  public:
    BitmapTriangles() = default;
    static std::shared_ptr<BitmapTriangles> create() { return std::make_shared<BitmapTriangles>(); }

    struct Triangle {
        std::shared_ptr<BitmapData> bitmap;
        Point corner[3];  // in this object's coordinates
        Point source[3];  // the matching bitmap points, in pixels
    };

    void clear();
    void drawTriangle(std::shared_ptr<BitmapData> bitmap, const Point (&corners)[3],
                      const Point (&source)[3]);
    // The whole bitmap onto a quadrilateral, cut along its top-right to bottom-left diagonal
    // into (top-left, bottom-left, top-right) and (bottom-right, top-right, bottom-left).
    void drawBitmapQuad(const std::shared_ptr<BitmapData>& bitmap, Point topLeft, Point topRight,
                        Point bottomRight, Point bottomLeft);

    const std::vector<Triangle>& triangles() const { return triangles_; }

    Rect contentBounds() const override { return bounds_; }
    bool hitContent(double x, double y) const override;
    bool drawsItself() const override { return true; }
    void drawSelf(cairo_t* cr) const override;

  private:
    // Opaque bitmaps onto an image target through a rectangular clip: filled straight into its
    // pixels, much faster than a pattern fill per triangle. False where that does not hold.
    bool fillDirect(cairo_t* cr) const;
    void fillWithCairo(cairo_t* cr) const;

    // Halved copies of the bitmaps drawn (level 1 half, 2 a quarter), made when first needed.
    const BitmapData& reduced(const std::shared_ptr<BitmapData>& bitmap, int level) const;
    struct Reduced {
        std::weak_ptr<BitmapData> of;
        std::vector<std::shared_ptr<BitmapData>> levels;
    };
    mutable std::unordered_map<const BitmapData*, Reduced> reduced_;

    std::vector<Triangle> triangles_;
    Rect bounds_;
    bool hasBounds_ = false;
};

}  // namespace platform
