#pragma once
// The save button beside the web pages: "Video_downlode_mc" saves the last video taken from
// the clipboard into the user's "Zerimo/Movies".
#include <memory>

#include "platform/display/Clip.h"

namespace classFolder {

class Downloader : public platform::Clip {
  public:
    void onConstructed() override;
    void save();

  private:
    std::shared_ptr<platform::DisplayObject> button_;
};

}  // namespace classFolder
