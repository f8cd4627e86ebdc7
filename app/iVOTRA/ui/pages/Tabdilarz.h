#pragma once
// Opens the contact page of the maker's site in the page "GoWeb", titled once it has loaded.
#include "app/contents/interFace/DisplayPageInterface.h"
#include "platform/display/Clip.h"

namespace iVOTRA::ui::pages {

class Tabdilarz : public platform::Clip, public contents::interFace::DisplayPageInterface {
  public:
    void setUp(std::shared_ptr<contents::PageData> pageData) override;
};

}  // namespace iVOTRA::ui::pages
