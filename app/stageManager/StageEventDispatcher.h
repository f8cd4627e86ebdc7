#pragma once
#include "platform/events/EventDispatcher.h"

namespace stageManager {

// Sends StageManager's notices.
class StageEventDispatcher : public platform::EventDispatcher {};

}  // namespace stageManager
