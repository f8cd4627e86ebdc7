#pragma once
// The dispatcher on which the history announces each change ("change").
#include "platform/events/EventDispatcher.h"

namespace appManager::event {

class HistoryDispatcher : public platform::EventDispatcher {};

}  // namespace appManager::event
