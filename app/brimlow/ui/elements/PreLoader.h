#pragma once
// The busy indicator: a looping animation drawn in the artwork. It never takes touches, and
// its animations (its own timeline and every clip nested in it) run only while it is on the
// stage and shown, so a hidden or removed indicator costs no frame work. Showing it again
// resumes every timeline where it stood.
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
