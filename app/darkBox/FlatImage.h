#pragma once
// The still-picture box: the picture fitted inside the area with its proportions kept,
// centred, and open to pinch zoom and pan.
#include "app/darkBox/DefaultImage.h"

namespace darkBox {

class FlatImage : public DefaultImage {
  public:
    void show(const platform::String& target = platform::String()) override;
    // The picture fitted and centred in `into`, sized by `area` (also the sphere's fallback).
    static std::shared_ptr<platform::DisplayObject> fitInto(platform::Container& into,
                                                            std::shared_ptr<platform::BitmapData> bitmap,
                                                            const platform::Rect& area);

  protected:
    PictureLoader::Need need() const override;
    void place(std::shared_ptr<platform::BitmapData> bitmap) override;
};

}  // namespace darkBox
