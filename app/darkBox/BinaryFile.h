#pragma once
// The box for any other file: only the hint drawn in the artwork ("hint_txt", required), kept
// centred in the area.
#include "app/darkBox/DefaultImage.h"

namespace darkBox {

class BinaryFile : public DefaultImage {
  public:
    void onConstructed() override;
    void setUp(const platform::Rect& newSize) override;

    const std::shared_ptr<platform::DisplayObject>& hint() const { return hint_; }

  private:
    std::shared_ptr<platform::DisplayObject> hint_;
};

}  // namespace darkBox
