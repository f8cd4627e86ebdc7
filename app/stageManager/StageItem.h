#pragma once
// One anchored object: where it stood (in stage coordinates) and its scales when it was found,
// so every fitting can place it again from its design position. It re-sends its object's
// removal from the stage as its own "removedFromStage", which tells StageManager to drop it.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "app/stageManager/StageOption.h"
#include "platform/display/DisplayObject.h"
#include "platform/events/EventDispatcher.h"

namespace stageManager {

class StageItem : public platform::EventDispatcher {
  public:
    StageItem(std::shared_ptr<platform::DisplayObject> object, StageOption options, uint32_t index = 0);
    ~StageItem() override;

    // True when no item holds the object now.
    static bool isNew(const platform::DisplayObject* object);
    static void remove(const StageItem& item);
    // Forgets every known object (a new set-up of the fitting).
    static void forgetAll();

    void resetPose(double widthDelta, double heightDelta, double widthScale, double heightScale,
                   double topMargin);
    platform::Point getAbsolutePose() const;

    const std::shared_ptr<platform::DisplayObject> object;
    const StageOption options;
    const platform::Point absolutePosition;
    const double scaleX0, scaleY0;

  private:
    static constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();
    double lastWidthDelta_ = kUnset, lastHeightDelta_ = kUnset;
    platform::ListenerHandle removedListener_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace stageManager
