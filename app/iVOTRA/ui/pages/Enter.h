#pragma once
// Opens the app's login form of the maker's site in the page "GoWeb".
#include "app/contents/interFace/DisplayPageInterface.h"
#include "platform/display/Clip.h"

namespace iVOTRA::ui::pages {

// The address of a path on the maker's host.
platform::String makerAddress(platform::StringView path);
inline constexpr const char16_t* loginPath = u"/فرم-ورود-اپلیکیشن/";
inline constexpr const char16_t* contactPath = u"/%d8%aa%d9%85%d8%a7%d8%b3-%d8%a8%d8%a7-%d9%85%d8%a7-2/";

class Enter : public platform::Clip, public contents::interFace::DisplayPageInterface {
  public:
    void setUp(std::shared_ptr<contents::PageData> pageData) override;
};

}  // namespace iVOTRA::ui::pages
