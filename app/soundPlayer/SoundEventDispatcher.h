#pragma once
// The sound engine's own event source.
#include "platform/events/EventDispatcher.h"

namespace soundPlayer {

class SoundEventDispatcher : public platform::EventDispatcher {};

}  // namespace soundPlayer
