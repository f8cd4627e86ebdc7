/*
 * Joins values into one text, logs it and sends it to the red field if one is set, otherwise to
 * the alert box. The field is held in a static member, so one setScreenDebugger call redirects
 * later alerts from anywhere in the app until resetForTests.
 */
#include "app/contents/alert/Alert.h"

#include "platform/core/Trace.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/system/AlertBox.h"

using platform::String;

namespace contents::alert {

void Alert::showValues(const std::vector<platform::Value>& values) {
    String text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) text += u",";
        text += values[i].toString();
    }
    platform::trace(u"Alert:" + text);
    if (screenDebugger_) {
        screenDebugger_->appendText(text + u"\n");
        screenDebugger_->setScrollV(screenDebugger_->scrollV() + 1);
        return;
    }
    // The box shows one line; everything else, quotes and backslashes included, as written.
    String line;
    // Line breaks are dropped, not replaced by spaces: "a\nb" is shown as "ab".
    line.reserve(text.size());
    for (char16_t c : text)
        if (c != u'\n' && c != u'\r') line.push_back(c);
    platform::AlertBox::show(line);
}

void Alert::setScreenDebugger(platform::Stage& stage) {
    auto field = platform::TextField::create();
    field->setWidth(stage.stageWidth());
    field->setHeight(stage.stageHeight());
    field->setX(1);
    field->setY(1);
    platform::TextFormat format;
    format.size = 18;
    format.color = 0xFF0000;
    field->setDefaultTextFormat(format);
    field->setTextColor(0xFF0000);
    // The field covers the stage, so it must let taps through to the app beneath it.
    field->mouseEnabled = false;
    stage.addChild(field);
    screenDebugger_ = field;
}

void Alert::resetForTests() {
    if (screenDebugger_ && screenDebugger_->parent()) screenDebugger_->parent()->removeChild(screenDebugger_);
    screenDebugger_.reset();
}

}  // namespace contents::alert
