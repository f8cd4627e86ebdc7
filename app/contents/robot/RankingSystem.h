#pragma once
// Counts the app's foreground time over all runs and, after 40 minutes of it, asks in the
// pop-up window whether the user wants to rate the app. Started on "APP_STARTS" when the
// start-up flag asks for it. Its texts come from the language table; it refuses to start
// without them.
#include <cstdint>

#include "platform/core/String.h"

namespace platform {
class Event;
}
namespace popForm {
class PopMenuEvent;
}

namespace contents::robot {

class RankingSystem {
  public:
    static constexpr const char16_t* id_whatch_duration = u"id_whatch_duration";
    static constexpr const char16_t* id_is_ranked = u"id_is_ranked";
    static constexpr const char16_t* id_dont_open_again = u"id_dont_open_again";

    // Foreground time counted so far, in ms.
    static inline int32_t userWatchedDuration = 0;
    static inline uint32_t requiredDurationTime = 1000 * 60 * 40;

    // The "APP_STARTS" handler.
    static void start(platform::Event* e = nullptr);
    static void showRankQuestion();

    // True while the 1000 ms counting timer runs.
    static bool isCounting();

    // Stops counting and forgets the run's state (tests).
    static void resetForTests();

  private:
    static void onButtonSelected(popForm::PopMenuEvent& e);
};

}  // namespace contents::robot
