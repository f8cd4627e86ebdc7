#include "platform/system/Application.h"

#include "platform/display/Stage.h"
#include "platform/system/FrameLoop.h"

namespace platform {

Application& Application::instance() {
    // Never destroyed: listeners elsewhere may outlive static destruction order.
    static Application* app = [] {
        auto shared = std::make_shared<Application>();
        static std::shared_ptr<Application> holder = shared;
        return shared.get();
    }();
    return *app;
}

void Application::activate() {
    active_ = true;
    // The broadcast reaches the application's own listeners too.
    EventDispatcher::broadcast(Event::ACTIVATE);
}

void Application::deactivate() {
    active_ = false;
    EventDispatcher::broadcast(Event::DEACTIVATE);
}

bool Application::key(const String& type, uint32_t keyCode, uint32_t charCode) {
    KeyboardEvent e(type, keyCode, charCode);
    if (auto& stage = FrameLoop::instance().stage()) {
        auto keep = stage;
        keep->dispatchKey(e);
    }
    // The same event goes on to the application's listeners, which may still cancel it.
    dispatchEvent(e);
    return !e.isDefaultPrevented();
}

void Application::exit(int code) {
    Event e(Event::EXITING, false, true);
    dispatchEvent(e);
    if (e.isDefaultPrevented()) return;
    exitRequested_ = true;
    exitCode_ = code;
}

void Application::reset() {
    removeAllEventListeners();
    active_ = true;
    exitRequested_ = false;
    exitCode_ = 0;
    keepAwake = false;
}

}  // namespace platform
