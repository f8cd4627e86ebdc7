/*
 * Sends the user to the login form on the maker's host as soon as the page is set up; the page
 * data is not used.
 */
#include "app/iVOTRA/ui/pages/Enter.h"

#include "app/Velandra.h"
#include "app/contents/Config.h"
#include "app/contents/Contents.h"

namespace iVOTRA::ui::pages {

platform::String makerAddress(platform::StringView path) {
    const auto& config = contents::Contents::config;
    // Before the settings are loaded, the built-in host serves.
    platform::String host = config ? config->makerHost : platform::String(contents::Config::defaultMakerHost);
    while (!host.empty() && host.back() == u'/') host.pop_back();
    return host + platform::String(path);
}

void Enter::setUp(std::shared_ptr<contents::PageData>) {
    Velandra::navigateToURL(makerAddress(loginPath), platform::String(u"_blank"));
}

}  // namespace iVOTRA::ui::pages
