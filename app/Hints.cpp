#include "app/Hints.h"

#include "app/PopMenu1.h"
#include "app/contents/Contents.h"
#include "app/popForm/PopButtonData.h"
#include "app/popForm/PopMenuContent.h"
#include "platform/core/Trace.h"

using platform::String;
using popForm::PopButtonData;
using popForm::PopMenuContent;
using popForm::PopMenuEntry;
using popForm::PopMenuEvent;

namespace {

struct State {
    Hints::Done onCanseled;
    Hints::Done onQuestionAccepted;
    Hints::WaitCallback _onClosed;
    std::shared_ptr<platform::Clip> myPreLoader;
};

State& state() {
    static auto* s = new State();
    return *s;
}

String orEmpty(const std::optional<String>& t) {
    return t ? *t : String();
}

}  // namespace

const Hints::OpenState Hints::isOpen{};

Hints::OpenState::operator bool() const {
    return static_cast<bool>(PopMenu1::isOpen);
}

std::optional<String> Hints::text(const String& key) {
    if (!contents::Contents::langEnabled || !contents::Contents::langTexts) return std::nullopt;
    return contents::Contents::langTexts(key);
}

void Hints::show(const String& str, bool canselable, int32_t delyTime, Done OnDone) {
    state().onCanseled = std::move(OnDone);
    std::vector<PopMenuEntry> buttons;
    if (canselable) buttons.emplace_back(text(u"back"));
    const uint32_t time = delyTime == -1 ? showTimer : static_cast<uint32_t>(delyTime < 0 ? 0 : delyTime);
    auto content = std::make_shared<PopMenuContent>(str, nullptr, buttons);
    PopMenu1::popUp(String(), nullptr, content, time, [](PopMenuEvent&) {
        // The window has closed already; a time-out never comes here.
        auto done = std::move(state().onCanseled);
        state().onCanseled = nullptr;
        if (done) done();
    });
}

void Hints::noInternet() {
    show(orEmpty(text(u"no_internet")));
}

void Hints::hide() {
    PopMenu1::close();
}

void Hints::ask(const String& title, const String& question, Done onDone,
                std::shared_ptr<platform::DisplayObject> innerDisplayObject) {
    state().onQuestionAccepted = std::move(onDone);
    auto yes = text(u"yes");
    std::vector<PopMenuEntry> buttons{
        PopMenuEntry(std::make_shared<PopButtonData>(yes, 1, platform::Value(), true, true)),
        PopMenuEntry(std::make_shared<PopButtonData>(text(u"no"), 1, platform::Value(), true, true))};
    auto content =
        std::make_shared<PopMenuContent>(question, nullptr, buttons, std::move(innerDisplayObject));
    PopMenu1::popUp(title, nullptr, content, 0, [yes](PopMenuEvent& e) {
        // An absent yes text equals an absent title and nothing else.
        if (e.buttonTitle == yes && state().onQuestionAccepted) {
            auto accepted = state().onQuestionAccepted;
            accepted();
        }
    });
}

void Hints::pleaseWait(WaitCallback onClosed, std::optional<String> canselLabel) {
    std::optional<String> label = canselLabel ? canselLabel : text(u"back");
    std::vector<PopMenuEntry> buttons;
    uint32_t time = 0;
    if (!onClosed) {
        time = 40000;
        state()._onClosed = [] {};
    } else {
        state()._onClosed = std::move(onClosed);
        buttons.emplace_back(label);
    }
    auto content = std::make_shared<PopMenuContent>(orEmpty(text(u"please_wait")), nullptr, buttons,
                                                    state().myPreLoader);
    PopMenu1::popUp(String(), nullptr, content, time, [](PopMenuEvent& e) {
        auto callback = state()._onClosed;
        if (callback) callback(e);
    });
}

void Hints::setPreLoader(std::shared_ptr<platform::Clip> preLoaderMC) {
    state().myPreLoader = std::move(preLoaderMC);
}

void Hints::resetForTests() {
    state() = State{};
}
