#pragma once
// The dispatcher that carries the content model's ready notice.
#include "platform/events/EventDispatcher.h"

namespace appManager::event {

class ContentEventDispatcher : public platform::EventDispatcher {};

}  // namespace appManager::event
