#pragma once
// The demonstration scene shown while the app's own screens are not there yet: the artwork
// file Data/demo.xml (a tweened sun, a button that changes colour when tapped, Persian text
// shaped by the app's shaper as the artwork loads).
#include <memory>

#include "platform/display/Stage.h"

namespace velandra {

constexpr double kDesignWidth = 750;
constexpr double kDesignHeight = 1334;

struct DemoScene {
    std::shared_ptr<platform::DisplayObject> root;
    int taps = 0;
};

// Loads the demonstration artwork onto the stage (sets its colour and frame rate); nullptr
// with a log line when the artwork cannot be loaded.
std::shared_ptr<DemoScene> buildDemoScene(platform::Stage& stage);

}  // namespace velandra
