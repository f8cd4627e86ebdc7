/*
 * Lets a date be typed or stepped in three boxes and reads it back from their text; no separate
 * date is stored. setUp finds the boxes, wires the step buttons and ends in showDate, which fills
 * the boxes in the widget's calendar and gives them new input layers. Typing passes through
 * boxChanged, which moves from box to box, while a step reads date(), shifts it and returns
 * through showDate. Both paths end with a "change" event. Internally the date is a Gregorian Date;
 * Persian numbers appear just at the boxes and in month and year steps.
 */
#include "app/popForm/PopFieldDate.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/Obj.h"
#include "app/Shamsi.h"
#include "app/TextPutter.h"
#include "platform/core/Trace.h"
#include "platform/events/InputEvents.h"
#include "platform/system/ClassRegistry.h"

namespace popForm {

using platform::Date;
using platform::Event;
using platform::MouseEvent;
using platform::String;
using platform::Value;

namespace {

const bool registered = [] {
    platform::ClassRegistry::instance().add<PopFieldDate>(u"popForm.PopFieldDate");
    return true;
}();

String whole(double n) {
    return Value(n).toString();
}

// The month must lie within 1 to 12, since it indexes the table. For month 2, 2024 and 2000 give
// 29, but 1900 gives 28 because it divides by 100 and not by 400.
int gregorianMonthDays(double year, int month) {  // month 1..12
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const long y = static_cast<long>(year);
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

int persianMonthDays(double year, int month) {  // month 1..12
    if (month <= 6) return 31;
    if (month <= 11) return 30;
    return Shamsi::isLeapShamsi(year) ? 30 : 29;
}

Date fromPersian(double y, double m, double d) {  // m 1..12; a day past the month counts on
    // Only the first of the month is converted; the other d - 1 days are added on the Gregorian
    // side, where Date::fromLocal carries them over month ends. Day 31 of a 30-day month thus
    // becomes day 1 of the next.
    const auto g = Shamsi::ShamsiToMiladi(y, m, 1);
    return Date::fromLocal(g[0], g[1] - 1, g[2] + (d - 1));
}

}  // namespace

PopFieldDate::PopFieldDate(std::optional<String> tagName, std::optional<Date> defaultDate, bool isArabic,
                           unsigned languageFrame, unsigned color)
    : isArabic_(isArabic),
      pendingTag_(std::move(tagName)),
      pendingDate_(defaultDate),
      pendingFrame_(languageFrame),
      pendingColor_(color) {}

// A layer is null when showDate never got as far as creating it, hence the test.
PopFieldDate::~PopFieldDate() {
    for (auto* in : {&yearIn_, &monthIn_, &dayIn_})
        if (*in) (*in)->unLoad();
}

void PopFieldDate::onConstructed() {
    gotoAndStop(1);
    back_ = Obj::get<platform::Clip>(u"back_mc", this);
    if (back_) back_->stop();
    if (pendingTag_) setUp(pendingTag_, pendingDate_, isArabic_, pendingFrame_, pendingColor_);
}

void PopFieldDate::setUp(std::optional<String> tagName, std::optional<Date> defaultDate, bool isArabic,
                         unsigned languageFrame, unsigned color, std::optional<String> returnKey,
                         std::function<void()> onTypedFunction) {
    auto keep = sharedAs<PopFieldDate>();
    // 1.
    isArabic_ = isArabic;
    myTitle = std::move(tagName);
    gotoAndStop(static_cast<int>(std::max(1u, languageFrame)));
    back_ = Obj::get<platform::Clip>(u"back_mc", this);
    changeColor(color);
    auto holder = Obj::get(u"tag_txt", this);
    tagTF = holder ? Obj::get<platform::TextField>(u"tag_txt", holder.get()) : nullptr;
    yearTF = Obj::get<platform::TextField>(u"year_txt", this);
    monthTF = Obj::get<platform::TextField>(u"month_txt", this);
    dayTF = Obj::get<platform::TextField>(u"day_txt", this);
    if (!yearTF || !monthTF || !dayTF) {
        platform::trace("PopFieldDate: the artwork needs the boxes year_txt, month_txt and day_txt");
        return;
    }
    // 2.
    if (!stepsWired_) {
        // The flag keeps a second setUp from adding the listeners again, which would make one tap
        // step twice.
        stepsWired_ = true;
        const struct {
            const char16_t* name;
            void (PopFieldDate::*fn)(int);
            int by;
        } steps[] = {
            {u"up_dat_mc", &PopFieldDate::stepDays, 1},   {u"dw_dat_mc", &PopFieldDate::stepDays, -1},
            {u"up_mon_mc", &PopFieldDate::stepMonths, 1}, {u"dw_mon_mc", &PopFieldDate::stepMonths, -1},
            {u"up_yea_mc", &PopFieldDate::stepYears, 1},  {u"dw_yea_mc", &PopFieldDate::stepYears, -1}};
        for (const auto& s : steps) {
            auto button = Obj::get(s.name, this);
            if (!button) continue;
            if (auto* c = dynamic_cast<platform::Container*>(button.get())) {
                c->buttonMode = true;
                c->mouseChildren = false;
            }
            // Copied out because the table is local to this call, while the listener runs later.
            auto fn = s.fn;
            int by = s.by;
            button->addEventListener(MouseEvent::CLICK, [this, fn, by](Event&) { (this->*fn)(by); });
        }
    }
    // 3.
    if (tagTF) TextPutter::OnButton(tagTF, myTitle.value_or(String()), isArabic_, true, false);
    // 4.
    yearTF->maxChars = 4;
    // The limits match the lengths at which boxChanged moves on: four digits for the year, two for
    // month and day.
    monthTF->maxChars = 2;
    dayTF->maxChars = 2;
    // 5.
    returnKey_ = std::move(returnKey);
    // Return key and callback must be stored before showDate, which builds the day box's input
    // layer from them.
    onTyped_ = std::move(onTypedFunction);
    showDate(defaultDate);
}

void PopFieldDate::update(const Value& data) {
    if (data.isNumber()) {
        Date d(data.asNumber());
        if (d.valid()) {
            showDate(d);
            return;
        }
    }
    showDate(std::nullopt);
}

void PopFieldDate::showDate(std::optional<Date> date) {
    if (!yearTF) return;
    auto keep = sharedAs<PopFieldDate>();
    const bool has = date && date->valid();
    // 1. / 2.
    if (has) {
        // Date counts months from 0, while the boxes and Shamsi count from 1.
        double y = date->fullYear(), m = date->month() + 1, d = date->date();
        if (isArabic_) {
            const auto p = Shamsi::MiladiToShamsi(y, m, d);
            y = p[0];
            m = p[1];
            d = p[2];
        }
        yearTF->setText(whole(y));
        monthTF->setText(whole(m));
        dayTF->setText(whole(d));
    } else {
        // These placeholders do not read as numbers, so date() gives none while they stand.
        yearTF->setText(u"yyyy");
        monthTF->setText(u"mm");
        dayTF->setText(u"dd");
    }
    // 3. Fresh input layers; the year and month boxes hand on to the next box when done.
    std::weak_ptr<PopFieldDate> weak = keep;
    auto layer = [&](const std::shared_ptr<platform::TextField>& box, std::optional<String> label,
                     FarsiInputCorrection::DoneFunction done) {
        return FarsiInputCorrection::setUp(box, String(u"number"), isArabic_, true, !has, false, true, true,
                                           std::move(label), std::move(done));
    };
    yearIn_ = layer(yearTF, String(u"next"), [weak] {
        if (auto self = weak.lock(); self && self->monthIn_) self->monthIn_->focuseOnStageText();
    });
    monthIn_ = layer(monthTF, String(u"next"), [weak] {
        if (auto self = weak.lock(); self && self->dayIn_) self->dayIn_->focuseOnStageText();
    });
    // The day box's done call runs the typed callback, unless the day's second digit has just
    // closed the keyboard: that called it at once, and the done call would be a second one.
    typedAtOnce_ = false;
    FarsiInputCorrection::DoneFunction typed;
    if (onTyped_)
        typed = FarsiInputCorrection::DoneFunction([weak] {
            auto self = weak.lock();
            if (!self) return;
            if (std::exchange(self->typedAtOnce_, false)) return;
            if (auto fn = self->onTyped_) fn();
        });
    dayIn_ = layer(dayTF, returnKey_, typed);
    // 4.
    if (!listening_) {
        // The input layers are renewed on later calls, but the listeners sit on the boxes and are
        // added once; a second set would send "change" twice for one edit.
        listening_ = true;
        for (auto* box : {&yearTF, &monthTF, &dayTF}) {
            (*box)->addEventListener(Event::CHANGE, [this](Event& e) {
                // The box's own event ends here, so that listeners further up hear just the
                // widget's "change".
                e.stopPropagation();
                boxChanged();
            });
            (*box)->addEventListener(Event::CLOSE, [](Event& e) { e.stopPropagation(); });
        }
    }
}

// Moves the entry on once the box being edited is full: the fourth character of the year leads to
// the month, the second of the month to the day, and the second of the day closes the keyboard. A
// single 7 in the month box stays put until its "next" key is used. The "change" event goes out
// last, after the focus has moved or the typed callback has run.
void PopFieldDate::boxChanged() {
    auto keep = sharedAs<PopFieldDate>();
    if (yearIn_ && yearIn_->editing() && yearTF->text().size() >= 4) {
        yearIn_->closeKeyBoard();
        if (monthIn_) monthIn_->focuseOnStageText();
    } else if (monthIn_ && monthIn_->editing() && monthTF->text().size() >= 2) {
        monthIn_->closeKeyBoard();
        if (dayIn_) dayIn_->focuseOnStageText();
    } else if (dayIn_ && dayIn_->editing() && dayTF->text().size() >= 2) {
        // Raised before the keyboard closes, so that the done call finds it set. Without a
        // callback there is no done call to lower it again, so it stays false.
        typedAtOnce_ = static_cast<bool>(onTyped_);
        dayIn_->closeKeyBoard();
        // A copy is called, so the callback may run setUp and replace onTyped_ meanwhile.
        if (auto fn = onTyped_) fn();
    }
    Event change(u"change", false);
    dispatchEvent(change);
}

std::optional<Date> PopFieldDate::date() const {
    if (!yearTF || yearTF->text().empty() || monthTF->text().empty() || dayTF->text().empty())
        return std::nullopt;
    auto y = readWholeNumber(yearTF->text()), m = readWholeNumber(monthTF->text()),
         d = readWholeNumber(dayTF->text());
    if (!y || !m || !d) return std::nullopt;
    double year = *y;
    // Two-digit years are taken as Persian: 85 becomes 1385.
    if (year < 100) year += 1300;
    // Lets through 1200 to 1500 and 1850 to 2100. A half-typed year such as 140 gives none here.
    if (year < 1200 || year > 2100 || (year > 1500 && year < 1850)) return std::nullopt;
    if (*m < 1 || *m > 12 || *d < 1 || *d > 31) return std::nullopt;
    // The day was checked against 31 only, not against its month; a surplus day runs on into the
    // following month.
    Date value = year < 1500 ? fromPersian(year, *m, *d) : Date::fromLocal(year, *m - 1, *d);
    if (!value.valid()) return std::nullopt;
    return value;
}

Value PopFieldDate::data() {
    auto d = date();
    return d ? Value(d->time()) : Value::null();
}

// The common end of the steps: showDate turns the date back into the widget's calendar, then
// "change" is sent.
void PopFieldDate::afterStep(const Date& d) {
    auto keep = sharedAs<PopFieldDate>();
    showDate(d);
    Event change(u"change", false);
    dispatchEvent(change);
}

void PopFieldDate::stepDays(int by) {
    auto d = date();
    if (!d) return;
    // fromLocal carries a day outside the month, so day 31 plus 1 becomes the first of the next
    // month and day 0 the last of the previous one.
    afterStep(Date::fromLocal(d->fullYear(), d->month(), d->date() + by));
}

void PopFieldDate::stepMonths(int by) {
    auto d = date();
    if (!d) return;
    // The day keeps its number, clamped to the new month's length.
    if (isArabic_) {
        auto p = Shamsi::MiladiToShamsi(d->fullYear(), d->month() + 1, d->date());
        // One wrap is enough because the buttons pass 1 or -1: month 12 plus 1 gives 13, which
        // becomes month 1 of the next year.
        double y = p[0], m = p[1] + by;
        if (m < 1) {
            m = 12;
            y -= 1;
        } else if (m > 12) {
            m = 1;
            y += 1;
        }
        // Day 31 of month 6 stepped to month 7 becomes day 30, the last of that month.
        const double day = std::min(p[2], static_cast<double>(persianMonthDays(y, static_cast<int>(m))));
        afterStep(fromPersian(y, m, day));
    } else {
        double y = d->fullYear(), m = d->month() + 1 + by;
        if (m < 1) {
            m = 12;
            y -= 1;
        } else if (m > 12) {
            m = 1;
            y += 1;
        }
        // 31 January plus one month becomes 28 February, or 29 in a leap year; an unclamped 31
        // would run on into March.
        const double day =
            std::min(d->date(), static_cast<double>(gregorianMonthDays(y, static_cast<int>(m))));
        afterStep(Date::fromLocal(y, m - 1, day));
    }
}

void PopFieldDate::stepYears(int by) {
    auto d = date();
    if (!d) return;
    if (isArabic_) {
        // The year is added to the Persian date, so that the month and day boxes keep their
        // Persian numbers.
        auto p = Shamsi::MiladiToShamsi(d->fullYear(), d->month() + 1, d->date());
        afterStep(fromPersian(p[0] + by, p[1], p[2]));
    } else {
        afterStep(Date::fromLocal(d->fullYear() + by, d->month(), d->date()));
    }
}

// Entry starts at the year; boxChanged and the "next" keys lead it on to the day.
void PopFieldDate::activateKeyBoard() {
    if (yearIn_) yearIn_->focuseOnStageText();
}

void PopFieldDate::changeColor(unsigned colorFrame) {
    if (back_) back_->gotoAndStop(static_cast<int>(std::max(1u, colorFrame)));
}

}  // namespace popForm
