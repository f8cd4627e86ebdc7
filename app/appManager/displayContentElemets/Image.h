#pragma once
// The base of image elements: a clip that knows the address of its picture and reports every
// tap on itself as a bubbling IMAGE_SELECTED. Loading is the derived element's business.
#include <optional>

#include "platform/core/String.h"
#include "platform/display/Clip.h"

namespace appManager::displayContentElemets {

class Image : public platform::Clip {
  public:
    Image();

    // The current picture's address; none until one is set (or for a handed-over picture).
    const std::optional<platform::String>& Url() const { return URL; }

    virtual void setUp(const platform::String& imageURL, bool loadInThisArea = false, double imageW = 0,
                       double imageH = 0, double X = 0, double Y = 0, bool keepRatio = true);

  protected:
    std::optional<platform::String> URL;
};

}  // namespace appManager::displayContentElemets
