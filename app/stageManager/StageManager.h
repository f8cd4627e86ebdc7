#pragma once
// Shows the fixed design stage whole on any screen: the stage runs in show-all mode, and
// StageManager measures the screen, works out how much more than the design is visible (in
// design units) and tells the app through its rectangles and "STAGE_RESIZED". On iOS (or
// with DebugIPhoneX) it lays opaque bars, coloured like the content next to them, over a
// tall screen's notch and home-indicator areas or over the status bar, and shrinks the
// usable area accordingly. Named parts of the artwork that must cling to an edge of the screen
// or stretch with it are anchored by rules (add) and re-placed after every fitting that
// changes the visible area. Class-level state only.
#include <cstdint>
#include <memory>

#include "app/stageManager/StageEventDispatcher.h"
#include "app/stageManager/StageManagerEvent.h"
#include "platform/display/Container.h"
#include "platform/display/Geometry.h"
#include "platform/display/Stage.h"

namespace stageManager {

class StageManager {
  public:
    // Bars on any platform, for trying the iOS layout on the desktop.
    static inline bool DebugIPhoneX = false;

    // Throws "activateResolutionControll is not working yet." for resolution control.
    static void setUp(std::shared_ptr<platform::Stage> stage, double debugWidth = 0, double debugHeight = 0,
                      bool rotationListening = false, bool resolutionControll = false,
                      platform::DisplayObject* root = nullptr);
    static bool isSatUp();
    // status true: polls stop forcing a re-fit (they still react to a change of the screen).
    static void StopControllStageSize(bool status = true);
    static void deactiveRotationListening();

    // Each read builds a new rectangle.
    static platform::Rect stageRect();         // (0, top margin, visible width, visible height)
    static platform::Rect stageVisibleArea();  // the visible area in design coordinates
    static platform::Rect stageOldRect();      // the design size
    static platform::Rect stageDelta();        // (0, top margin / 2, width delta, height delta)
    static double stageScaleFactor();
    static bool isIphoneX();
    static double iPhoneXExtra();

    static StageEventDispatcher& eventDispatcher();

    // Anchoring rule for every container of that instance name: XPose -1 left, 1 right, YPose
    // -1 top, 1 bottom (any other value stays centred); resizeX/resizeY stretch by the ratio of
    // the visible size to the design size. Unless locked, the stage is searched at once.
    static void add(const platform::String& name, int32_t XPose = 0, int32_t YPose = 0, bool resizeX = false,
                    bool resizeY = false);
    // A batch of rules between lock and unLock costs one search of the stage.
    static void lock();
    static void unLock();

    // Bar geometry.
    static constexpr double barEdgeMargin = 10;
    static constexpr double notchBarHeight = 65;
    static constexpr double bottomBarHeight = 65.0 * 2 / 3;
    static constexpr double statusBarHeight = 40;
    static constexpr double remeasureWindowMs = 5000;

    // Polls, listeners, bars and measurements back to the start of a run (tests).
    static void resetForTests();

  private:
    static void check(bool forced);
    static void poll();
    static void fit(double w, double h, bool inner = false, double topMargin = 0);
    static void onAdded(platform::Event& e);
    static uint32_t bandColour(double x, double y, double w, double h);
    static uint32_t topColour(double bandHeight);
    static uint32_t bottomColour();
    static void fillBar(platform::Container& bar, uint32_t colour, double y, double height);
    static void refreshBars();
    static void replaceAllItems();
    static void scan(const std::shared_ptr<platform::DisplayObject>& object);
    static void testObject(const std::shared_ptr<platform::DisplayObject>& object);
    static void dropItems();
    static void sendNotice(const char16_t* type, platform::Rect r);
};

}  // namespace stageManager
