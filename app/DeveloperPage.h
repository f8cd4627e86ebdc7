#pragma once
// The about panel that the developer page id opens in the pop-up window: the app's name and
// version, a store button and a close button. Artwork parts: "store_mc" and "close_mc"
// (clips), "app_name_txt" (text field) and, optionally, "version_txt" (text field). A panel
// drawn without one of the first three cannot be made: construction throws a TextError.
#include <memory>

#include "platform/display/Clip.h"
#include "platform/display/TextField.h"
#include "platform/events/Event.h"

class DeveloperPage : public platform::Clip {
  public:
    void onConstructed() override;

    // The close button's handler: closes every pop-up window.
    void justClosePopMenu(platform::Event* e = nullptr);
    // The store button's handler: opens the app's page in the store found by the probes.
    void openTheStore(platform::Event* e = nullptr);

    // The class "DeveloperPage" in the class registry (the shell creates it by that name).
    static void registerClass();

  private:
    std::shared_ptr<platform::Clip> store_;
    std::shared_ptr<platform::Clip> close_;
    std::shared_ptr<platform::TextField> name_;
    std::shared_ptr<platform::TextField> version_;
};
