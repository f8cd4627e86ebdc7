#pragma once
// A small scene the headless run shows while the app is not there yet: a sky with a drifting
// cloud and a bobbing sun (timeline tweens) and a rounded button ("button") that changes
// colour each time it is tapped.
#include <memory>

#include "platform/display/Stage.h"

namespace velandra {

constexpr double kDesignWidth = 750;
constexpr double kDesignHeight = 1334;

struct DemoScene {
    std::shared_ptr<platform::Container> root;
    std::shared_ptr<platform::Container> button;
    int taps = 0;
};

// Builds the scene on the stage (sets its colour and frame rate).
std::shared_ptr<DemoScene> buildDemoScene(platform::Stage& stage);

}  // namespace velandra
