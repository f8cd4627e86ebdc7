#pragma once
// The no-internet page: its artwork carries the message; "close_mc" leads home.
#include <memory>

#include "platform/display/Clip.h"

namespace classFolder {

class NoNet : public platform::Clip {
  public:
    void onConstructed() override;
    void close();

  private:
    std::shared_ptr<platform::DisplayObject> close_;
};

}  // namespace classFolder
