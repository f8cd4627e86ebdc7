#pragma once
// A button of the artwork whose instance name is a page id: a tap asks for that page. A clip
// of more than one frame plays toward its last frame while its page is in the history and back
// toward frame 1 otherwise. The name "backButtonDispatcher" makes it the back button.
#include <cstdint>
#include <limits>

#include "platform/display/Clip.h"

namespace contents::displayElements {

class ContentNameDispatcher : public platform::Clip {
  public:
    static constexpr const char16_t* backButtonDispatcher = u"backButtonDispatcher";

    explicit ContentNameDispatcher(double defaultLinkLevel = std::numeric_limits<double>::quiet_NaN(),
                                   uint32_t maxDepthToSearchOnHistory = 0);
    ~ContentNameDispatcher() override;
    void onConstructed() override;

    bool inHistory() const { return inHistory_; }
    int32_t linkLevel() const { return defaultLevel; }

  protected:
    void controlHistoryAgain();
    void unLoad();
    void animate();
    void generateLink();

    int32_t defaultLevel = 1;
    bool refresh = false;

  private:
    // The runtime gives a placed instance its name and transform before its constructor
    // runs; here they are known once it is placed, so that part waits for the first addition.
    void placed();

    bool inHistory_ = false;
    uint32_t maxDepthToSearchOnHistory_ = 4294967295u;
    bool placedOnce_ = false;
    bool animating_ = false;
    platform::ListenerHandle addedListener_;
    platform::ListenerHandle historyListener_;
    platform::ListenerHandle frameListener_;
    platform::ListenerHandle removedListener_;
};

// The same button whose links append to the history.
class NextLevelContentNameDispatcher : public ContentNameDispatcher {
  public:
    NextLevelContentNameDispatcher();
};

}  // namespace contents::displayElements
