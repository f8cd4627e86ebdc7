/*
 * Takes an hour and a minute from two text boxes and turns them into a moment of the current day.
 * The constructor stores its arguments, and onConstructed passes them to setUp when a tag was
 * given. setUp finds the boxes, fills them from the default time or with placeholders, and lays
 * number input over them. Nothing is kept besides the text, so date() and data() read and check
 * the boxes anew when called.
 */
#include "app/popForm/PopFieldTime.h"

#include <algorithm>

#include "app/Obj.h"
#include "app/TextPutter.h"
#include "platform/core/Trace.h"
#include "platform/system/ClassRegistry.h"
#include "platform/system/Clock.h"

namespace popForm {

using platform::Date;
using platform::Event;
using platform::String;
using platform::Value;

namespace {
const bool registered = [] {
    platform::ClassRegistry::instance().add<PopFieldTime>(u"popForm.PopFieldTime");
    return true;
}();
}  // namespace

PopFieldTime::PopFieldTime(std::optional<String> tagName, std::optional<Date> defaultTime, bool isArabic,
                           unsigned languageFrame, unsigned color)
    : pendingTag_(std::move(tagName)),
      pendingDate_(defaultTime),
      pendingArabic_(isArabic),
      pendingFrame_(languageFrame),
      pendingColor_(color) {}

void PopFieldTime::onConstructed() {
    gotoAndStop(1);
    if (pendingTag_) setUp(pendingTag_, pendingDate_, pendingArabic_, pendingFrame_, pendingColor_);
}

void PopFieldTime::setUp(std::optional<String> tagName, std::optional<Date> defaultTime, bool isArabic,
                         unsigned languageFrame, unsigned color) {
    auto keep = sharedAs<PopFieldTime>();
    // 1.
    myTitle = std::move(tagName);
    gotoAndStop(static_cast<int>(std::max(1u, languageFrame)));
    back_ = Obj::get<platform::Clip>(u"back_mc", this);
    if (back_) back_->stop();
    changeColor(color);
    auto holder = Obj::get(u"tag_txt", this);
    tagTF = holder ? Obj::get<platform::TextField>(u"tag_txt", holder.get()) : nullptr;
    houreTF = Obj::get<platform::TextField>(u"houre_txt", this);
    minutesTF = Obj::get<platform::TextField>(u"minutes_txt", this);
    // 2.
    if (tagTF) TextPutter::OnButton(tagTF, myTitle.value_or(String()), isArabic, true, false);
    if (!houreTF || !minutesTF) {
        platform::trace("PopFieldTime: the artwork needs the boxes houre_txt and minutes_txt");
        return;
    }
    // 3.
    const bool has = defaultTime && defaultTime->valid();
    if (has) {
        // Just the hour and minute are taken over: a default of yesterday 14:05 shows "14" and
        // "5", and date() then gives today at 14:05.
        houreTF->setText(Value(defaultTime->hours()).toString());
        minutesTF->setText(Value(defaultTime->minutes()).toString());
    } else {
        // These texts do not read as numbers, so date() gives none until both are replaced.
        houreTF->setText(u"hh");
        minutesTF->setText(u"mm");
    }
    // 4.
    hourIn_ = FarsiInputCorrection::setUp(houreTF, String(u"number"), isArabic, true, !has);
    minuteIn_ = FarsiInputCorrection::setUp(minutesTF, String(u"number"), isArabic, true, !has);
    if (!stopping_) {
        // The boxes' events must not travel up out of the widget. The flag keeps a repeated setUp
        // from adding the listeners again.
        stopping_ = true;
        for (auto* box : {&houreTF, &minutesTF}) {
            (*box)->addEventListener(Event::CHANGE, [](Event& e) { e.stopPropagation(); });
            (*box)->addEventListener(Event::CLOSE, [](Event& e) { e.stopPropagation(); });
        }
    }
}

std::optional<Date> PopFieldTime::date() const {
    if (!houreTF || !minutesTF || houreTF->text().empty() || minutesTF->text().empty()) return std::nullopt;
    auto h = readWholeNumber(houreTF->text()), m = readWholeNumber(minutesTF->text());
    if (!h || !m) return std::nullopt;
    if (*h < 0 || *h > 23 || *m < 0 || *m > 59) return std::nullopt;
    const Date now(platform::Clock::epochMs());
    // The day is taken at the moment of the call, so the same boxes read after midnight give the
    // new day. Seconds and milliseconds are zero.
    return Date::fromLocal(now.fullYear(), now.month(), now.date(), *h, *m, 0, 0);
}

Value PopFieldTime::data() {
    auto d = date();
    return d ? Value(d->time()) : Value::null();
}

void PopFieldTime::changeColor(unsigned colorFrame) {
    if (back_) back_->gotoAndStop(static_cast<int>(std::max(1u, colorFrame)));
}

}  // namespace popForm
