#pragma once
// A plain-text account of what a user can tap and where the native views lie, in device pixels
// of the surface, for the layout checks of the desktop tests:
//   surface W H
//   control NAME X Y W H     every shown button or text input (the outermost of nested ones)
//   hidden NAME X Y W H      one whose centre something of the app covers
//   part NAME X Y W H        the header "b_mc", the footer "paeen_css", the footer's banner
//                            "banner_mc", the open menu's "panel_mc"
//   view web X Y W H         every shown web view
#include <ostream>

#include "platform/display/Stage.h"

namespace velandra {

void dumpLayout(const platform::Stage& stage, std::ostream& out);

}  // namespace velandra
