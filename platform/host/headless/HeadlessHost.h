#pragma once
// The host without a window: makes the stage, puts the frame loop on the virtual clock, queues
// input for the next frame's input step, steps frames by hand and renders only when asked.
//
// Frames run as fast as the machine allows, but never ahead of real work the app waits for: a
// step first waits (bounded by the wall clock) for the transfers, worker jobs, file jobs and
// decodings in flight to post their answers, so a run shows the same frames under any load.
// Work that stalls or runs long is late: it holds no more, and frames then follow the real
// clock while it lasts, so time-outs still come. The design: InFlight.h, docs/virtual-clock.md.
#include <memory>
#include <string>

#include "platform/core/String.h"
#include "platform/display/Stage.h"
#include "platform/render/Renderer.h"

namespace platform {

class HeadlessHost {
  public:
    // surfaceWidth/Height <= 0 take the design size.
    HeadlessHost(double designWidth, double designHeight, int surfaceWidth = 0, int surfaceHeight = 0);
    ~HeadlessHost();
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    Stage& stage() { return *stage_; }
    const std::shared_ptr<Stage>& stagePtr() const { return stage_; }

    void setSurfaceSize(int widthPx, int heightPx);

    // Input in surface pixels, delivered in step 1 of the next frame. touchId >= 0 is a touch.
    void pointerDown(double px, double py, int touchId = -1);
    void pointerMove(double px, double py, int touchId = -1);
    void pointerUp(double px, double py, int touchId = -1);
    void tapAt(double px, double py, int touchId = -1);  // down and up at one point
    // Touch points with ids (a window under Xvfb cannot make them). The first finger down is the
    // primary one and also moves the pointer; touch events are heard in the touch-point input
    // mode (Multitouch). Ids are the caller's, any number >= 0.
    void touchBegin(int id, double px, double py) { pointerDown(px, py, id < 0 ? 0 : id); }
    void touchMove(int id, double px, double py) { pointerMove(px, py, id < 0 ? 0 : id); }
    void touchEnd(int id, double px, double py) { pointerUp(px, py, id < 0 ? 0 : id); }
    void wheel(double px, double py, int lines);
    // A key press (keyDown then keyUp) through the stage and the application.
    void key(uint32_t keyCode, uint32_t charCode = 0);
    void keyEvent(const String& type, uint32_t keyCode, uint32_t charCode = 0);
    void activate();
    void deactivate();

    // Taps the centre of the stage bounds of the first visible object with this instance name
    // (depth first, back to front). False, with a trace line, when there is none.
    bool tap(StringView instanceName);
    // The first visible object with this instance name, or nullptr.
    DisplayObject* find(StringView instanceName) const;

    void step(int frames = 1);
    // Renders at the end of every frame, as a window does (off by default: shots render when
    // asked). Frames that change nothing visible draw nothing; renderer().framesDrawn() counts.
    // With it on, an input handler's request for a redraw after its event is drawn at once.
    void setRenderEachFrame(bool on);

    const BitmapData& render();
    // Writes what the stage shows, drawn at rest.
    bool writePng(const std::string& path);
    Renderer& renderer() { return renderer_; }

  private:
    void post(std::function<void(Stage&)> fn);
    std::shared_ptr<Stage> stage_;
    Renderer renderer_;
};

}  // namespace platform
