#pragma once
// The panorama box: the picture fills the area's height, keeps its proportions and is dragged
// sideways only, within a range that keeps both its edges outside the area (a picture narrower
// than the area moves within the spare room instead).
#include "app/darkBox/DefaultImage.h"

namespace darkBox {

class PanoramaImage : public DefaultImage {
  public:
    ~PanoramaImage() override;
    void show(const platform::String& target = platform::String()) override;
    void hide() override;

    // The dragged container and its range of x, for tests.
    const std::shared_ptr<platform::Container>& inner() const { return inner_; }
    double minX() const { return minX_; }
    double maxX() const { return maxX_; }
    bool dragging() const { return dragging_; }

  protected:
    PictureLoader::Need need() const override;
    void place(std::shared_ptr<platform::BitmapData> bitmap) override;

  private:
    void stopDrag();

    std::shared_ptr<platform::Container> inner_;
    double minX_ = 0, maxX_ = 0;
    bool dragging_ = false;
    double pressX_ = 0, startX_ = 0;
    platform::ListenerHandle move_, up_;
    std::weak_ptr<platform::DisplayObject> dragStage_;
};

}  // namespace darkBox
