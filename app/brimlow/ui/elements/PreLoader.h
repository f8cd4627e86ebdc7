#pragma once
// The busy indicator: a looping animation drawn in the artwork. It never takes touches. Its
// animations (its own timeline and every clip nested in it) start when it is added to the
// stage, shown or not, and when it is shown; they stop when it is removed or hidden. Showing it
// again resumes every timeline where it stood. A hidden one that plays costs no drawing: the
// display version does not move for changes inside a hidden subtree.
#include "platform/display/Clip.h"

namespace brimlow::ui::elements {

class PreLoader : public platform::Clip {
  public:
    PreLoader();

    // Plays (true) or stops (false) every animation inside, then takes the value.
    void setVisible(bool v) override;

    // "brimlow.ui.elements.PreLoader" in the class registry.
    static void registerClass();
};

}  // namespace brimlow::ui::elements
