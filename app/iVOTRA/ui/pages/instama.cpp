/*
 * Navigates to the login address on construction, so setUp has nothing left to do with its page
 * data.
 */
#include "app/iVOTRA/ui/pages/instama.h"

#include "app/Velandra.h"
#include "app/iVOTRA/ui/pages/Enter.h"

namespace iVOTRA::ui::pages {

void instama::onConstructed() {
    Velandra::navigateToURL(makerAddress(loginPath), platform::String(u"_blank"));
}

void instama::setUp(std::shared_ptr<contents::PageData>) {}

}  // namespace iVOTRA::ui::pages
