#pragma once
// The stage: a fixed design size shown on a device surface. In show-all mode the design is
// scaled uniformly to fit, centred, with the spare room visible; in no-scale mode one unit
// is one device pixel and stageWidth/stageHeight report the surface size.
#include <map>

#include "platform/display/Container.h"
#include "platform/events/InputEvents.h"

namespace platform {

enum class ScaleMode { ShowAll, NoScale };
enum class StageOrientation { Default, RotatedLeft, RotatedRight, UpsideDown, Unknown };

class Stage : public Container {
public:
    Stage(double designWidth, double designHeight);
    ~Stage() override;
    static std::shared_ptr<Stage> create(double w, double h) { return std::make_shared<Stage>(w, h); }

    double designWidth() const { return designW_; }
    double designHeight() const { return designH_; }

    ScaleMode scaleMode() const { return scaleMode_; }
    void setScaleMode(ScaleMode m);  // sends "resize" when the reported size changes
    // Design size in show-all mode, the surface size in pixels in no-scale mode.
    double stageWidth() const;
    double stageHeight() const;

    // The device surface (window or screen) in pixels; set by the host. Sends "resize".
    void setSurfaceSize(int widthPx, int heightPx);
    int surfaceWidth() const { return surfaceW_; }
    int surfaceHeight() const { return surfaceH_; }
    int fullScreenWidth = 0, fullScreenHeight = 0;  // the screen in pixels; set by the host
    double contentsScaleFactor = 1;

    // Design units -> surface pixels for the current mode.
    Matrix stageToSurface() const;
    // The part of the design space that the surface shows, in design units.
    Rect visibleRect() const;

    double frameRate = 30;
    Watched<uint32_t> color = 0xFFFFFFu;
    StageOrientation orientation = StageOrientation::Default;
    // How the device is held, as its sensor reports it; unknown where there is none (the desktop).
    StageOrientation deviceOrientation = StageOrientation::Unknown;

    InteractiveObject* focus() const { return focus_; }
    void setFocus(InteractiveObject* obj);

    // Pointer position in design units (stage coordinates).
    Point pointer() const { return pointer_; }

    // Input from the host, in surface pixels. Dispatches mouse (and, for touches, touch)
    // events to the object under the point; a click follows a down and up on one object.
    void pointerDown(double px, double py, int touchId = -1);
    void pointerMove(double px, double py, int touchId = -1);
    void pointerUp(double px, double py, int touchId = -1);
    void wheel(double px, double py, int lines);
    // Keys go to the focused object (or the stage) and bubble. Returns false when a listener
    // prevented the default action.
    bool key(const String& type, uint32_t keyCode, uint32_t charCode = 0);
    bool dispatchKey(KeyboardEvent& event);

    // Stage point of a surface pixel (inverse of stageToSurface).
    Point surfaceToStage(double px, double py) const;
    // Last pointer position seen by any stage (for objects that are not on a stage).
    static Point lastPointer();
    // Bookkeeping from the display list: focus and pressed objects never dangle.
    void forgetRemoved(const DisplayObject* removed);
    static void forgetDestroyed(const DisplayObject* obj);

    Stage* stageSelf() { return this; }

private:
    void dispatchPointer(const String& type, InteractiveObject* target, Point stagePt, bool bubbles = true,
                         int delta = 0);
    void dispatchTouch(const String& type, InteractiveObject* target, Point stagePt, int touchId, bool primary);
    InteractiveObject* targetAt(Point stagePt);
    void sendResize();
    double designW_, designH_;
    ScaleMode scaleMode_ = ScaleMode::ShowAll;
    int surfaceW_, surfaceH_;
    InteractiveObject* focus_ = nullptr;
    Point pointer_;
    std::weak_ptr<DisplayObject> pressed_;
    bool buttonDown_ = false;
    struct Touch {
        std::weak_ptr<DisplayObject> begun;  // object the touch began on
        bool primary = false;
    };
    std::map<int, Touch> touches_;
};

}  // namespace platform
