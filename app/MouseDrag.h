#pragma once
// App-wide detection of fast horizontal swipes on the stage: at each release, the horizontal
// speed since the press (design units per ms) must exceed the sensitivity, and the swipe must
// be at least as horizontal as vertical. Then every registration whose rectangle holds the
// release point fires: a rightward swipe calls its previous function, a leftward one its next.
// It never stops the press or release from reaching anything else.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/display/Geometry.h"
#include "platform/display/Stage.h"

class MouseDrag {
  public:
    using Callback = std::function<void()>;

    // The first call installs the detection on the stage; every call sets the sensitivity.
    static void setUp(platform::Stage* getStage, double sens = 0.7);
    // Returns the registration id (from 1, never reused). Registering a pair already registered
    // (the same plain functions) first drops the entry of that previous function.
    static uint32_t addFunctions(Callback next_f, Callback preve_f,
                                 std::optional<platform::Rect> rect = std::nullopt);
    static void removeFunction(uint32_t addFunctionId);
    static void reset();

    static double sensitivity();
    static size_t registrations();
    // Between tests: detached again, with the id counter and sensitivity at their start.
    static void resetForTests();

  private:
    static void onPress(double x, double y);
    static void onRelease(double x, double y);
};
