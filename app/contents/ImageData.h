#pragma once
// One image entry of a page: where the picture is, where it goes and its caption.
#include <limits>
#include <memory>

#include <pugixml.hpp>

#include "platform/core/String.h"

namespace platform {
class Container;
}

namespace contents {

using platform::String;

class ImageData {
  public:
    ImageData() = default;
    // An "img" element of the page table.
    explicit ImageData(const pugi::xml_node& img);
    ImageData(const ImageData&) = delete;
    ImageData& operator=(const ImageData&) = delete;

    String targURL;
    double width = std::numeric_limits<double>::quiet_NaN();
    double height = std::numeric_limits<double>::quiet_NaN();
    double x = std::numeric_limits<double>::quiet_NaN();
    double y = std::numeric_limits<double>::quiet_NaN();
    String text;

    pugi::xml_node export_(pugi::xml_node parent) const;
    // The six fields only: a copy has never loaded anything.
    std::shared_ptr<ImageData> clone() const;

    // Returns the image's container at once, emptied, and starts loading targURL into it.
    // The picture is decoded as an image only; a failed load leaves the container empty.
    std::shared_ptr<platform::Container> loadTarget();

  private:
    struct Load;
    std::shared_ptr<platform::Container> container_;
    std::shared_ptr<Load> load_;
};

}  // namespace contents
