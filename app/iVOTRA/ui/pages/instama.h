#pragma once
// Opens the app's login form of the maker's site in the page "GoWeb" as soon as it is made.
#include "app/contents/interFace/DisplayPageInterface.h"
#include "platform/display/Clip.h"

namespace iVOTRA::ui::pages {

class instama : public platform::Clip, public contents::interFace::DisplayPageInterface {
  public:
    void onConstructed() override;
    void setUp(std::shared_ptr<contents::PageData> pageData) override;
};

}  // namespace iVOTRA::ui::pages
