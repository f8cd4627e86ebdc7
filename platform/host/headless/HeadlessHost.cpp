/*
 * Wires a stage to the process-wide frame loop and clock, and turns calls into jobs posted to that
 * loop. Input acts only once a later step runs its job, so a caller sends input, steps, and then
 * looks at the stage. Lookups by name read the stage as it stands at the call. Pictures come from
 * one renderer, on request or through hooks set on the loop. Clock and loop are shared, so making
 * a second host takes the loop over from the first.
 */
#include "platform/host/headless/HeadlessHost.h"

#include <cmath>
#include <functional>

#include "platform/core/Trace.h"
#include "platform/system/Application.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"

namespace platform {

HeadlessHost::HeadlessHost(double designWidth, double designHeight, int surfaceWidth, int surfaceHeight) {
    Clock::useVirtual(true);
    Clock::reset();
    FrameLoop::instance().reset();
    stage_ = Stage::create(designWidth, designHeight);
    // Each axis falls back by itself, to the nearest whole pixel: a design of 550.5 by 400 with no
    // surface size gives 551 by 400.
    int w = surfaceWidth > 0 ? surfaceWidth : int(std::lround(designWidth));
    int h = surfaceHeight > 0 ? surfaceHeight : int(std::lround(designHeight));
    stage_->setSurfaceSize(w, h);
    stage_->fullScreenWidth = w;
    stage_->fullScreenHeight = h;
    FrameLoop::instance().setStage(stage_);
}

HeadlessHost::~HeadlessHost() {
    auto& loop = FrameLoop::instance();
    // The loop is reset only while it still runs this host's stage, so a host destroyed after a
    // newer one was made leaves the newer one's loop alone.
    if (loop.stage() == stage_) loop.reset();
}

void HeadlessHost::setSurfaceSize(int widthPx, int heightPx) {
    stage_->setSurfaceSize(widthPx, heightPx);
}

void HeadlessHost::post(std::function<void(Stage&)> fn) {
    // A queued job may outlast the host. It holds the stage weakly, so it then does nothing and
    // does not keep the stage alive.
    std::weak_ptr<Stage> weak = stage_;
    FrameLoop::instance().post([weak, fn = std::move(fn)] {
        if (auto s = weak.lock()) fn(*s);
    });
}

void HeadlessHost::pointerDown(double px, double py, int touchId) {
    post([=](Stage& s) { s.pointerDown(px, py, touchId); });
}

void HeadlessHost::pointerMove(double px, double py, int touchId) {
    post([=](Stage& s) { s.pointerMove(px, py, touchId); });
}

void HeadlessHost::pointerUp(double px, double py, int touchId) {
    post([=](Stage& s) { s.pointerUp(px, py, touchId); });
}

void HeadlessHost::tapAt(double px, double py, int touchId) {
    pointerDown(px, py, touchId);
    pointerUp(px, py, touchId);
}

void HeadlessHost::wheel(double px, double py, int lines) {
    post([=](Stage& s) { s.wheel(px, py, lines); });
}

void HeadlessHost::keyEvent(const String& type, uint32_t keyCode, uint32_t charCode) {
    // The application sends it through the stage first, then to its own listeners.
    post([=](Stage&) { Application::instance().key(type, keyCode, charCode); });
}

void HeadlessHost::key(uint32_t keyCode, uint32_t charCode) {
    keyEvent(KeyboardEvent::KEY_DOWN, keyCode, charCode);
    keyEvent(KeyboardEvent::KEY_UP, keyCode, charCode);
}

void HeadlessHost::activate() {
    FrameLoop::instance().post([] { Application::instance().activate(); });
}

void HeadlessHost::deactivate() {
    FrameLoop::instance().post([] { Application::instance().deactivate(); });
}

namespace {

// Searches below o without testing o itself. An invisible child is skipped with its whole subtree,
// and a child's own name is tested before its descendants. The caller does not own the result.
DisplayObject* findVisible(const DisplayObject& o, StringView name) {
    auto* c = dynamic_cast<const Container*>(&o);
    if (!c) return nullptr;
    for (const auto& ch : c->children()) {
        if (!ch || !ch->visible()) continue;
        if (ch->name() == name) return ch.get();
        if (auto* hit = findVisible(*ch, name)) return hit;
    }
    return nullptr;
}

}  // namespace

DisplayObject* HeadlessHost::find(StringView instanceName) const {
    return findVisible(*stage_, instanceName);
}

bool HeadlessHost::tap(StringView instanceName) {
    DisplayObject* target = find(instanceName);
    if (!target) {
        warn("headless: no visible object named " + toUtf8(instanceName) + " to tap");
        return false;
    }
    // The point is fixed now, not when the tap is delivered. Bounds with x 100 and width 40 give
    // 120 on the stage, which is 240 on a surface scaled by 2 with no offset.
    Rect b = target->getBounds(stage_.get());
    Point centre = stage_->stageToSurface().apply({b.x + b.width / 2, b.y + b.height / 2});
    tapAt(centre.x, centre.y);
    return true;
}

void HeadlessHost::step(int frames) {
    auto& loop = FrameLoop::instance();
    for (int i = 0; i < frames; ++i) loop.step();
}

void HeadlessHost::setRenderEachFrame(bool on) {
    auto& loop = FrameLoop::instance();
    if (!on) {
        loop.onRender = nullptr;
        loop.onRedrawAfterEvent = nullptr;
        return;
    }
    loop.onRender = [this](Stage& s) {
        // The hook draws only this host's stage, whichever stage the loop passes in.
        if (&s == stage_.get()) renderer_.render(s);
    };
    // A handler that asks for it is drawn right after its event, inside the input step.
    loop.onRedrawAfterEvent = loop.onRender;
}

const BitmapData& HeadlessHost::render() {
    return renderer_.render(*stage_);
}

bool HeadlessHost::writePng(const std::string& path) {
    // The stage as it stands: a frame that painted kept layers is drawn again at rest.
    render();
    if (!renderer_.isCurrent(*stage_)) render();
    return platform::writePng(renderer_.image(), path);
}

}  // namespace platform
