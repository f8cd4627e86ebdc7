#pragma once
// The sphere box: the picture stretched to S by S/2 pixels (S four times the area's longer
// side, at most 4096), mirrored left to right and wrapped round a sphere view placed at the
// centre of the area. Where the memory for that is refused, the still picture shows instead.
#include "app/darkBox/BitmapSphere.h"
#include "app/darkBox/DefaultImage.h"

namespace darkBox {

class SphereImage : public DefaultImage {
  public:
    static constexpr int maxSide = 4096;

    void show(const platform::String& target = platform::String()) override;

    // The side S for the current area.
    int sphereSide() const;
    // The mirrored bitmap of the last show's sphere (tests look at its size).
    const std::shared_ptr<BitmapSphere>& sphere() const { return sphere_; }
    int sourceWidth() const { return sourceW_; }
    int sourceHeight() const { return sourceH_; }

    // The picture stretched to side x side/2 and mirrored left to right, opaque.
    static std::shared_ptr<platform::BitmapData> sphereSource(const platform::BitmapData& picture, int side);

  protected:
    PictureLoader::Need need() const override;
    void place(std::shared_ptr<platform::BitmapData> bitmap) override;

  private:
    std::shared_ptr<BitmapSphere> sphere_;
    int sourceW_ = 0, sourceH_ = 0;
};

}  // namespace darkBox
