#include "app/classFolder/counter.h"

#include "app/Obj.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"

namespace classFolder {

using platform::String;

namespace {

struct Shared {
    std::shared_ptr<platform::Timer> timer;
    platform::ListenerHandle tickHandle;
    int alarm = counter::OFF;
    int alarmMin = counter::OFF;
    // A raw pointer that keeps no page alive; the destructor of the owner clears it.
    counter* owner = nullptr;
};

// Never destroyed: a stopwatch held by a static lets go of the timer after it at exit.
Shared& shared() {
    static auto* s = new Shared;
    return *s;
}

// The tick listener holds a raw page pointer, so it is taken off before the timer is let go.
// Without a timer this does nothing.
void dropTimer() {
    auto& s = shared();
    if (!s.timer) return;
    s.timer->stop();
    s.timer->removeEventListener(s.tickHandle);
    s.timer.reset();
    s.tickHandle = {};
}

String number(int n) { return platform::number::toString(static_cast<double>(n)); }

}  // namespace

counter::~counter() {
    // A page that has lost the stopwatch to a newer one must not stop the newer count.
    if (shared().owner == this) {
        dropTimer();
        shared().owner = nullptr;
    }
}

int counter::Alarm() { return shared().alarm; }
int counter::Alarmmin() { return shared().alarmMin; }
bool counter::running() { return shared().timer && shared().timer->running(); }
counter* counter::current() { return shared().owner; }

void counter::onConstructed() {
    text2_ = Obj::get<platform::TextField>(u"text2", this);
    flag_ = Obj::get<platform::TextField>(u"flag", this);
    timerStart_ = Obj::get<platform::Clip>(u"timerStart", this);
    stop_ = Obj::get<platform::Clip>(u"stop_mc", this);
    comment_ = Obj::get<platform::Clip>(u"comment", this);
    alarm_ = Obj::get<platform::Clip>(u"alarm", this);
    if (!text2_ || !timerStart_ || !stop_)
        platform::warn("counter: the stopwatch artwork lacks text2, timerStart or stop_mc; those parts do nothing");

    // This page takes the stopwatch over.
    dropTimer();
    auto& s = shared();
    s.owner = this;
    s.alarm = OFF;
    s.alarmMin = OFF;
    if (text2_) text2_->setText(u"0:0:0");

    std::weak_ptr<counter> weak = sharedAs<counter>();
    // Skips a missing part; otherwise the action runs only while the page still exists.
    auto on = [&](platform::DisplayObject* part, std::function<void(counter&)> act) {
        if (!part) return;
        Obj::setButton(part, Obj::handler([weak, act](platform::Event&) {
                           if (auto me = weak.lock()) act(*me);
                       }));
    };
    on(timerStart_.get(), [](counter& c) { c.startTimer(); });
    on(stop_.get(), [](counter& c) { c.stopTimer(); });
    for (int seconds : {5, 10, 15, 20, 30}) {
        auto button = Obj::get(u"time" + number(seconds), this);
        if (button) secondPresets_.push_back(button);
        on(button.get(), [seconds](counter& c) { c.setSecondsAlarm(seconds); });
    }
    for (int minutes : {1, 2})
        on(Obj::get(u"min" + number(minutes), this).get(), [minutes](counter& c) { c.setMinutesAlarm(minutes); });

    // The target test ignores removal events that belong to another object, such as a nested clip.
    removed_ = addEventListener(platform::Event::REMOVED_FROM_STAGE, [this](platform::Event& e) {
        if (e.target() == this) stopTimer();
    });

    // The first look: what a start and an immediate stop leave.
    startTimer();
    // Also copies the initial "0:0:0" from text2 to flag.
    stopTimer();
}

void counter::show(platform::DisplayObject* part, bool visible) {
    if (part) part->setVisible(visible);
}

void counter::showPresets() {
    for (auto& p : secondPresets_) p->setVisible(true);
}

void counter::startTimer() {
    dropTimer();
    auto& s = shared();
    s.owner = this;
    s.timer = platform::Timer::create(1000);
    // The raw this lasts as long as it is needed: the owner's destructor and a takeover by another
    // page both drop this timer.
    s.tickHandle = s.timer->addEventListener(u"timer", [this](platform::Event&) { tick(); });
    s.timer->start();
    show(timerStart_.get(), false);
    show(stop_.get(), true);
    showPresets();
}

void counter::stopTimer() {
    // A page that no longer owns the stopwatch resets only its own artwork.
    if (shared().owner == this) dropTimer();
    show(timerStart_.get(), true);
    show(stop_.get(), false);
    showPresets();
    if (flag_ && text2_) flag_->setText(text2_->text());
    show(comment_.get(), true);
}

void counter::setSecondsAlarm(int seconds) {
    shared().alarm = seconds;
    startTimer();
}

void counter::setMinutesAlarm(int minutes) {
    shared().alarmMin = minutes;
    startTimer();
}

void counter::tick() {
    auto& s = shared();
    if (!s.timer) return;
    const int n = s.timer->currentCount();
    // One tick is one second: 3725 gives 1, 2 and 5, shown as "1:2:5" without leading zeros.
    const int h = n / 3600, m = (n % 3600) / 60, sec = n % 60;
    if (text2_) text2_->setText(number(h) + u":" + number(m) + u":" + number(sec));
    // sec runs from 0 to 59, so OFF (-1) never matches. With the 10 s preset the tenth tick
    // matches; the alarm is then cleared so that the next plain start does not ring.
    if (sec == s.alarm) {
        if (alarm_) alarm_->play();
        stopTimer();
        s.alarm = OFF;
    }
    // The 1 min preset matches at count 60, where m is 1 and sec is 0. Without the test of sec,
    // any second of that minute would match.
    if (m == s.alarmMin && sec == 0) {
        if (alarm_) alarm_->play();
        stopTimer();
        s.alarmMin = OFF;
    }
}

}  // namespace classFolder
