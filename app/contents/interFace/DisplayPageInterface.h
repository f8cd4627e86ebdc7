#pragma once
// The contract of a page (or menu) class that wants its page record: setUp is called right
// after the object is created, added to its container and, for a scrolling page, wrapped in
// its scroller. A class without it is shown unchanged.
#include <memory>

#include "app/contents/PageData.h"

namespace contents::interFace {

class DisplayPageInterface {
  public:
    virtual ~DisplayPageInterface() = default;
    virtual void setUp(std::shared_ptr<contents::PageData> pageData) = 0;
};

}  // namespace contents::interFace
