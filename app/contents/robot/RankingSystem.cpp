/*
 * Adds up time in a one-second timer and raises the rating question once the total reaches the
 * required duration. start restores the saved total and calls startCounting; DEACTIVATE then leads
 * to stopCounting, which saves the total and waits for ACTIVATE, and ACTIVATE leads back to
 * startCounting. The answer arrives in onButtonSelected, which either begins a new count or stores
 * a flag that makes later startCounting calls return early. The timer id and both listener handles
 * share one State.
 */
#include "app/contents/robot/RankingSystem.h"

#include <memory>
#include <optional>
#include <vector>

#include "app/PopMenu1.h"
#include "app/contents/Contents.h"
#include "app/contents/multiLanguage/Language.h"
#include "app/dataManager/GlobalStorage.h"
#include "app/nativeClasses/StoreProbes.h"
#include "app/popForm/PopButtonData.h"
#include "app/popForm/PopMenuContent.h"
#include "app/popForm/PopMenuEvent.h"
#include "platform/core/Error.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/system/Application.h"
#include "platform/system/Timer.h"

namespace contents::robot {

using dataManager::GlobalStorage;
using platform::String;
using platform::Value;

namespace {

struct State {
    platform::TimerId intervalCountDown = 0;
    platform::ListenerHandle deactivated, activated;
};

State& state() {
    static auto* s = new State();
    return *s;
}

// Without a language table the answer is nullopt, which start turns into an error and
// onButtonSelected into no match.
std::optional<String> text(const char16_t* id) {
    if (!Contents::lang) return std::nullopt;
    return Contents::lang->t.get(id);
}

void saveDuration() {
    GlobalStorage::save(RankingSystem::id_whatch_duration, Value(double(RankingSystem::userWatchedDuration)));
}

// A missing or non-boolean value counts as false.
bool stored(const char16_t* key) {
    Value v = GlobalStorage::load(key);
    return v.isBool() && v.asBool();
}

void stopCounting();

void startCounting() {
    State& s = state();
    auto& app = platform::Application::instance();
    app.removeEventListener(s.activated);
    s.activated = {};
    // The ACTIVATE listener is already gone by here, so once a flag is set, a later return to the
    // app does not begin the count again.
    if (stored(RankingSystem::id_is_ranked) || stored(RankingSystem::id_dont_open_again)) return;
    app.removeEventListener(s.deactivated);
    s.deactivated =
        app.addEventListener(platform::Event::DEACTIVATE, [](platform::Event&) { stopCounting(); });
    platform::clearTimer(s.intervalCountDown);
    s.intervalCountDown = platform::setInterval(
        [] {
            RankingSystem::userWatchedDuration += 1000;
            // A negative total is raised to 0 before the cast, which would turn -1000 into a huge
            // unsigned number and ask at once. With the default of 2,400,000 ms and a count from
            // zero, tick 2,400 asks.
            if (uint32_t(std::max(0, RankingSystem::userWatchedDuration)) >=
                RankingSystem::requiredDurationTime)
                RankingSystem::showRankQuestion();
        },
        1000);
}

void stopCounting() {
    State& s = state();
    saveDuration();
    auto& app = platform::Application::instance();
    app.removeEventListener(s.deactivated);
    s.deactivated = {};
    app.removeEventListener(s.activated);
    s.activated = app.addEventListener(platform::Event::ACTIVATE, [](platform::Event&) { startCounting(); });
    platform::clearTimer(s.intervalCountDown);
    s.intervalCountDown = 0;
}

void restartFromZero() {
    RankingSystem::userWatchedDuration = 0;
    saveDuration();
    startCounting();
}

}  // namespace

void RankingSystem::start(platform::Event*) {
    Value saved = GlobalStorage::load(id_whatch_duration);
    userWatchedDuration = saved.isNullish() ? 0 : platform::number::toInt32(saved.toNumber());
    startCounting();
    if (!text(u"yes"))
        throw platform::TextError(
            u"Add the main languages tags to the language.xml :\n\n<yes>\n\t<fa>بله</fa>\n</yes>\n\n");
    if (!text(u"do_you_whant_to_rank") || !text(u"dont_remind_me_again") || !text(u"later"))
        throw platform::TextError(
            u"Add the RankinhSystem languages tags to the language.xml :\n\n"
            u"<do_you_whant_to_rank>\n\t<fa>برای کمک به بهبود، آیا به نرم افزار امتیاز می دهی؟</fa>\n"
            u"</do_you_whant_to_rank>\n<dont_remind_me_again>\n\t<fa>یاداوری "
            u"نکن</fa>\n</dont_remind_me_again>\n"
            u"<later>\n\t<fa>بعداً</fa>\n</later>\n\n");
}

// Stopping first keeps the next tick from raising the question again while it is open, and saves
// the total.
void RankingSystem::showRankQuestion() {
    stopCounting();
    using popForm::PopButtonData;
    auto yes = text(u"yes");
    auto button = [](std::optional<String> title, unsigned frame, bool singleLine) {
        return popForm::PopMenuEntry(
            std::make_shared<PopButtonData>(std::move(title), frame, Value(), true, singleLine));
    };
    // The seven "yes" entries differ only in frame and line mode; onButtonSelected compares
    // titles, so they give the same answer.
    std::vector<popForm::PopMenuEntry> buttons{
        button(yes, 0, false),
        button(yes, 0, false),
        button(yes, 0, false),
        button(yes, 1, true),
        button(text(u"later"), 1, true),
        button(yes, 0, false),
        button(yes, 0, false),
        button(yes, 0, false),
        button(text(u"dont_remind_me_again"), 1, true),
    };
    auto content = std::make_shared<popForm::PopMenuContent>(text(u"do_you_whant_to_rank").value_or(String()),
                                                             nullptr, buttons);
    PopMenu1::popUp(String(), nullptr, content, 0, [](popForm::PopMenuEvent& e) { onButtonSelected(e); });
}

void RankingSystem::onButtonSelected(popForm::PopMenuEvent& e) {
    auto yes = text(u"yes");
    auto never = text(u"dont_remind_me_again");
    if (yes && e.buttonTitle == yes) {
        // The ACTIVATE listener set by stopCounting is still armed. Coming back from the store
        // runs startCounting, which must find the flag or a total of zero, not one already at the
        // limit.
        userWatchedDuration = 0;
        saveDuration();
        nativeClasses::StoreProbes::rankThisApp(
            [] {
                // The store could not be found: ask again later.
                restartFromZero();
            },
            [] { GlobalStorage::save(id_is_ranked, Value(true)); });
    } else if (never && e.buttonTitle == never) {
        GlobalStorage::save(id_dont_open_again, Value(true));
    } else {
        // Reached by "later" and by a title that matches neither text, for example after a change
        // of language.
        restartFromZero();
    }
}

bool RankingSystem::isCounting() {
    return state().intervalCountDown != 0;
}

void RankingSystem::resetForTests() {
    State& s = state();
    auto& app = platform::Application::instance();
    app.removeEventListener(s.deactivated);
    app.removeEventListener(s.activated);
    platform::clearTimer(s.intervalCountDown);
    // The handles are used above before this overwrites them; the values in GlobalStorage stay.
    s = State{};
    userWatchedDuration = 0;
}

}  // namespace contents::robot
