#pragma once
// Each pop-up window's own event source: "popMenuShows", "popClosed" and a copy of every answer.
#include "platform/events/EventDispatcher.h"

namespace popForm {

class PopMenuDispatcher : public platform::EventDispatcher {};

}  // namespace popForm
