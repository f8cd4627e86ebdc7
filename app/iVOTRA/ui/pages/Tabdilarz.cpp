/*
 * Sets the shared InlineURL title before it asks Velandra to navigate, so the title is already
 * there when loading starts.
 */
#include "app/iVOTRA/ui/pages/Tabdilarz.h"

#include "app/Velandra.h"
#include "app/iVOTRA/ui/pages/Enter.h"
#include "app/iVOTRA/ui/pages/InlineURL.h"

namespace iVOTRA::ui::pages {

void Tabdilarz::setUp(std::shared_ptr<contents::PageData>) {
    InlineURL::title = InlineURL::contactTitle;
    Velandra::navigateToURL(makerAddress(contactPath), platform::String(u"_blank"));
}

}  // namespace iVOTRA::ui::pages
