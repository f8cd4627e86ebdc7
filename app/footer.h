#pragma once
// The footer strip's banner: at each creation it fetches the banner picture from the maker's
// site anew (the address with "?" and the time in ms) into the strip's remote picture view.
// Only a still or animated picture is ever shown; anything else leaves the strip empty.
//
// Artwork part: "scrollMC", the place and size of the picture in the strip.
#include <memory>

#include "platform/core/String.h"
#include "platform/display/Clip.h"
#include "platform/media/RemoteImageView.h"

class footer : public platform::Clip {
  public:
    // The banner's path on the maker's host, unless the setting "footerBanner" names another.
    static constexpr const char16_t* defaultBanner = u"/vevezevov/app/Controller/banner.gif";

    // The banner address for this creation; empty when it may not be fetched (only https, or
    // http on this machine, is asked).
    static platform::String bannerAddress();

    void onConstructed() override;
    const std::shared_ptr<platform::RemoteImageView>& scrollMC() const { return view_; }

  private:
    void fetch();

    std::shared_ptr<platform::RemoteImageView> view_;
    platform::ListenerHandle waiting_;
};
