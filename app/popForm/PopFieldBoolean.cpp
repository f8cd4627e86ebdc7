/*
 * Runs a check box whose state lives solely in the visibility of its mark: setData shows or hides
 * it and checked reads it back. The constructor just stores its arguments; onConstructed wires the
 * tap and, if a tag was given, passes them to setUp, which finds the parts and applies colour,
 * label and start state.
 */
#include "app/popForm/PopFieldBoolean.h"

#include <algorithm>

#include "app/Obj.h"
#include "app/TextPutter.h"
#include "platform/events/InputEvents.h"
#include "platform/system/ClassRegistry.h"

namespace popForm {

using platform::Event;
using platform::String;
using platform::Value;

namespace {
const bool registered = [] {
    platform::ClassRegistry::instance().add<PopFieldBoolean>(u"popForm.PopFieldBoolean");
    return true;
}();
}  // namespace

PopFieldBoolean::PopFieldBoolean(std::optional<String> tagName, bool defaultState, bool isArabic,
                                 unsigned languageFrame, unsigned color)
    : pendingTag_(std::move(tagName)),
      pendingState_(defaultState),
      pendingArabic_(isArabic),
      pendingFrame_(languageFrame),
      pendingColor_(color) {}

void PopFieldBoolean::onConstructed() {
    gotoAndStop(1);
    buttonMode = true;
    // With the children out of mouse handling, a tap on the label or the mark counts as a tap on
    // the widget itself.
    mouseChildren = false;
    addEventListener(platform::MouseEvent::CLICK, [this](Event&) {
        // Keeps the widget alive to the end of the handler, as a change listener may drop the last
        // other reference.
        auto keep = sharedAs<PopFieldBoolean>();
        setData(!checked());
        Event change(u"change", false);
        dispatchEvent(change);
    });
    if (pendingTag_) setUp(pendingTag_, pendingState_, pendingArabic_, pendingFrame_, pendingColor_);
}

void PopFieldBoolean::setUp(std::optional<String> tagName, bool defaultState, bool isArabic,
                            unsigned languageFrame, unsigned color) {
    isArabic_ = isArabic;
    myTitle = std::move(tagName);
    // Frames count from 1, so 0 is raised to 1. The frame is chosen before the parts are looked up
    // in it.
    gotoAndStop(static_cast<int>(std::max(1u, languageFrame)));
    back_ = Obj::get<platform::Clip>(u"back_mc", this);
    if (back_) back_->stop();
    changeColor(color);
    check_ = Obj::get(u"check_mc", this);
    auto holder = Obj::get(u"tag_txt", this);
    tagTF = holder ? Obj::get<platform::TextField>(u"tag_txt", holder.get()) : nullptr;
    if (tagTF) TextPutter::OnButton(tagTF, myTitle.value_or(String()), isArabic_, true, false);
    update(Value(defaultState));
}

void PopFieldBoolean::update(const Value& data) {
    setData(data.toBoolean());
}

bool PopFieldBoolean::checked() const {
    // Without a mark clip the box reads as unchecked and setData has no effect.
    return check_ && check_->visible();
}

void PopFieldBoolean::setData(bool v) {
    if (check_) check_->setVisible(v);
}

void PopFieldBoolean::changeColor(unsigned colorFrame) {
    if (back_) back_->gotoAndStop(static_cast<int>(std::max(1u, colorFrame)));
}

}  // namespace popForm
