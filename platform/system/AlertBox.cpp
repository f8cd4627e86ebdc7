/*
 * Sends a text either to the host's presenter or to a list in memory, choosing at each show() from
 * one shared state.
 */
#include "platform/system/AlertBox.h"

#include <cstdlib>

namespace platform {

namespace {

struct State {
    AlertBox::Presenter presenter;
    // Being set is enough: even VELANDRA_TEST=0 turns recording on.
    bool recording = std::getenv("VELANDRA_TEST") != nullptr;
    std::vector<String> recorded;
};

State& state() {
    static State* s = new State();  // outlives exit handlers that may still show a text
    return *s;
}

}  // namespace

void AlertBox::show(StringView text) {
    State& s = state();
    if (s.recording || !s.presenter) {
        s.recorded.emplace_back(text);
        return;
    }
    s.presenter(String(text));
}

void AlertBox::setPresenter(Presenter presenter) {
    state().presenter = std::move(presenter);
}
bool AlertBox::hasPresenter() {
    return static_cast<bool>(state().presenter);
}
void AlertBox::setRecording(bool on) {
    state().recording = on;
}
bool AlertBox::isRecording() {
    // Mirrors the test in show(): without a presenter, texts are recorded even after
    // setRecording(false).
    return state().recording || !state().presenter;
}
const std::vector<String>& AlertBox::recorded() {
    return state().recorded;
}
void AlertBox::clearRecorded() {
    state().recorded.clear();
}

void AlertBox::reset() {
    State& s = state();
    // Without a presenter, show() records until the host sets one again, whatever the variable
    // says.
    s.presenter = nullptr;
    s.recording = std::getenv("VELANDRA_TEST") != nullptr;
    s.recorded.clear();
}

}  // namespace platform
