#include "platform/system/Application.h"
#include "platform/system/TextInputView.h"

#include "platform/display/Stage.h"
#include "platform/system/FrameLoop.h"

namespace platform {

Application& Application::instance() {
    // Shared like every dispatcher, and never destroyed: other statics (the broadcast lists)
    // may be gone by the time exit handlers run.
    static auto* holder = new std::shared_ptr<Application>(std::make_shared<Application>());
    return **holder;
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
    // A focused text input takes its editing keys before anything of the app hears them.
    if (auto* input = TextInputView::focused(); input && input->hostKey(type, keyCode, charCode)) return true;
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
