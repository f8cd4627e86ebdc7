/*
 * Runs a labelled form field that can be typed in, read only, or switched through options by taps.
 * setUp picks the layout frame, finds its parts and wires them, and has to run before the other
 * methods have anything to work on. While the field is editable the box holds the value and
 * lastTXT is a copy; otherwise lastTXT is the value and the box shows it. Changes to the box
 * arrive in boxChanged, which sends RENDER, and the end of typing arrives in editingEnded, which
 * sends "change".
 */
#include "app/popForm/PopField.h"

#include <algorithm>

#include "app/Obj.h"
#include "app/PhoneNumberEditor.h"
#include "app/TextPutter.h"
#include "app/appManager/displayContentElemets/TextParag.h"
#include "app/com/dravixapp/StringFunctions.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/display/Stage.h"
#include "platform/events/InputEvents.h"
#include "platform/system/ClassRegistry.h"

namespace popForm {

using appManager::displayContentElemets::TextParag;
using platform::Event;
using platform::MouseEvent;
using platform::String;
using platform::Value;

namespace {

const bool registered = [] {
    platform::ClassRegistry::instance().add<PopField>(u"popForm.PopField");
    return true;
}();

// Gives the first match or null; a part the artwork lacks thus stays a null pointer, which the
// users of that part test for.
std::shared_ptr<platform::DisplayObject> anywhere(platform::StringView name,
                                                  const platform::DisplayObject* in) {
    auto found = Obj::getAllChilds(name, in, true);
    return found.empty() ? nullptr : found.front();
}

String numberText(double n) {
    return Value(n).toString();
}

}  // namespace

PopField::PopField() = default;

// Dropping the shared pointer ends the input layer only if nobody else holds it, so it is unloaded
// explicitly.
PopField::~PopField() {
    if (nativeKeyBoard) nativeKeyBoard->unLoad();
}

void PopField::send(const char16_t* type) {
    Event e(type, false);
    dispatchEvent(e);
}

// Used after code has set the box's text: the event takes the same path as typing, so boxChanged
// updates the clear button and sends RENDER.
void PopField::sendBoxChange() {
    if (!box_) return;
    Event change(Event::CHANGE, true);
    box_->dispatchEvent(change);
}

// The label's script is judged from its own text, not from IsArabic, which concerns the value.
void PopField::drawLabel(const String& tag) {
    if (!label_) return;
    const bool persian = com::dravixapp::StringFunctions::isPersian(tag);
    if (multiLineTag_)
        TextPutter::onTextArea(label_, tag, persian, true, true, 0, false, false, -1, false, 0, false);
    else
        TextPutter::OnButton(label_, tag, persian, false, true);
}

// Moving y by half the growth holds the top edge still for a background whose origin is its
// middle: height 100 at y 50 spans 0 to 100, and with dh 40 it becomes 140 at y 70, spanning 0 to
// 140.
void PopField::growBackBy(double dh) {
    if (!back_ || dh == 0) return;
    back_->setHeight(back_->height() + dh);
    back_->setY(back_->y() + dh / 2);
}

// Can run again on the same field: set_ keeps the part and box listeners from being added twice,
// and an absent defaultText keeps the earlier lastTXT.
void PopField::setUp(String tagName, std::optional<String> defaultText, std::optional<String> KeyBordType,
                     bool isPass, bool editable, bool isAraic, unsigned numLines, unsigned color,
                     unsigned frame, unsigned maxChar, std::optional<std::vector<String>> otherOptions,
                     bool deleteDefautlText, bool activateRadioSwitcher, std::optional<String> returnKey,
                     FarsiInputCorrection::DoneFunction onTypedFunction, bool justShowNativeText,
                     bool multiLineTag, bool justify) {
    auto keep = sharedAs<PopField>();
    // 1.
    if (defaultText) lastTXT = defaultText;
    radioButtonArray = std::move(otherOptions);
    isEditable = editable;
    IsArabic = isAraic;
    // 2.
    if (editable && numLines == 0) {
        platform::trace("You cant have dynamic field size on editable texts");
        numLines = 1;
    }
    // Stored after the correction above, so 0, meaning a height that follows the text, is kept
    // only for a read-only field.
    fieldNumLines = numLines;
    activeRadioMode = activateRadioSwitcher;
    multiLineTag_ = multiLineTag;
    // 3. The layout frame; its parts are found on it.
    gotoAndStop(static_cast<int>(std::max(1u, frame)));
    myTitle = tagName;
    back_ = anywhere(u"back_mc", this);
    auto labelHolder = anywhere(u"tag_txt", this);
    label_ = labelHolder ? Obj::get<platform::TextField>(u"tag_txt", labelHolder.get()) : nullptr;
    // The name may belong to the text field itself instead of a clip around it.
    if (!label_) label_ = std::dynamic_pointer_cast<platform::TextField>(labelHolder);
    box_ = std::dynamic_pointer_cast<platform::TextField>(anywhere(u"txt_txt", this));
    showPass_ = Obj::get(u"show_pass_mc", this);
    increase_ = anywhere(u"increase_mc", this);
    decrease_ = anywhere(u"decrease_mc", this);
    clear_ = Obj::get(u"clear_mc", this);
    if (!box_) {
        platform::trace("PopField: the artwork has no text box txt_txt; the field shows its label only");
    }
    // 4.
    changeColor(color);
    // 5.
    if (label_) label_->setText(u"");
    auto asButton = [](const std::shared_ptr<platform::DisplayObject>& o) {
        if (auto* c = dynamic_cast<platform::Container*>(o.get())) {
            c->buttonMode = true;
            c->mouseChildren = false;
        }
    };
    if (!set_) {
        if (showPass_) {
            asButton(showPass_);
            showPass_->addEventListener(MouseEvent::MOUSE_DOWN, [this](Event& e) {
                e.stopPropagation();
                if (!nativeKeyBoard) return;
                nativeKeyBoard->showPass();
                auto* st = stage();
                if (!st) return;
                // The release is awaited on the stage, as the finger may lift outside the button;
                // the listener removes itself at the first release.
                passUpHandle_ = st->addEventListener(MouseEvent::MOUSE_UP, [this, st](Event&) {
                    st->removeEventListener(passUpHandle_);
                    if (nativeKeyBoard) nativeKeyBoard->hidePass();
                });
            });
        }
        if (increase_) {
            asButton(increase_);
            increase_->addEventListener(MouseEvent::CLICK, [this](Event& e) { step(e, 1); });
        }
        if (decrease_) {
            asButton(decrease_);
            decrease_->addEventListener(MouseEvent::CLICK, [this](Event& e) { step(e, -1); });
        }
        if (clear_) {
            asButton(clear_);
            // The tap is stopped here, or it would bubble to the field's own click listener and
            // open the keyboard.
            clear_->addEventListener(MouseEvent::CLICK, [this](Event& e) {
                e.stopPropagation();
                platform::trace("Clear****************");
                if (box_) box_->setText(u"");
                sendBoxChange();
            });
        }
    }
    if (showPass_) showPass_->setVisible(isPass);
    if (clear_) clear_->setVisible(false);
    // 6.
    drawLabel(tagName);
    if (!box_) {
        set_ = true;
        return;
    }
    // 7. The box's own notices stop at the box: the widget sends its own.
    if (!set_) {
        box_->addEventListener(Event::CLOSE, [this](Event& e) {
            e.stopPropagation();
            editingEnded();
        });
        box_->addEventListener(Event::CHANGE, [this](Event& e) {
            e.stopPropagation();
            boxChanged();
        });
    }
    box_->maxChars = static_cast<int>(maxChar);
    box_->borderColor = borderColor;
    box_->setDisplayAsPassword(isPass);
    box_->mouseEnabled = editable;
    box_->selectable = editable;
    // 8.
    if (numLines > 1) {
        box_->setMultiline(true);
        box_->setWordWrap(true);
        const double before = box_->height();
        // Sample rows are written only to measure a height and are wiped afterwards, so the real
        // text has to be set after this block.
        String sized = box_->text();
        for (unsigned i = 1; i < numLines; ++i) sized += u"a\n";
        if (!sized.empty()) sized.pop_back();
        box_->setText(sized);
        box_->setHeight(box_->textHeight() + 10);
        growBackBy(box_->height() - before);
        box_->setText(u"");
    } else {
        box_->setMultiline(false);
        box_->setWordWrap(false);
    }
    // 9.
    if (!lastTXT) lastTXT = String();
    box_->setText(*lastTXT);
    // 10.
    if (editable) {
        nativeKeyBoard = FarsiInputCorrection::setUp(box_, KeyBordType, true, true, deleteDefautlText,
                                                     justShowNativeText && !activateRadioSwitcher, true, true,
                                                     returnKey, std::move(onTypedFunction));
        if (!editHandle_)
            editHandle_ = addEventListener(MouseEvent::CLICK, [this](Event& e) { editTapped(e); });
    } else {
        // 11. A read-only text.
        if (numLines == 0) {
            box_->setMultiline(true);
            box_->setWordWrap(true);
        }
        if (back_) back_->setVisible(false);
        // The box moves once into a new clip that takes over its position and depth: a box at (20,
        // 30) becomes a holder at (20, 30) with the box at (0, 0), so nothing shifts on screen.
        // The paragraph below is placed by the holder.
        if (!holder_) {
            holder_ = platform::Clip::create();
            auto* parent = box_->parent();
            holder_->setX(box_->x());
            holder_->setY(box_->y());
            parent->addChildAt(holder_, std::max(0, parent->getChildIndex(box_.get())));
            holder_->addChild(box_);
            box_->setX(0);
            box_->setY(0);
        }
        const double before = box_->height();
        if (numLines == 1) {
            box_->setMultiline(false);
            TextPutter::OnButton(box_, *lastTXT, isAraic, true, false, true);
        } else if (isAraic) {
            box_->setHeight(box_->height() * std::max(1u, numLines));
            parag = TextParag::create(0, box_);
            parag->setX(holder_->x());
            parag->setY(holder_->y());
            addChild(parag);
            parag->setUp(*lastTXT, true, justify, false, false, false, false);
        } else {
            box_->setText(*lastTXT);
        }
        // Measured once the text is laid out: a box of height 40 whose text is 90 high becomes
        // 100, and the background grows by 60.
        if (numLines == 0) {
            box_->setHeight(box_->textHeight() + 10);
            growBackBy(box_->height() - before);
        }
    }
    // 12.
    if (activateRadioSwitcher) {
        // Has to follow step 10, because it removes the click listener added there; otherwise one
        // tap would both open the keyboard and switch the option.
        makeTapTarget();
        if (!radioHandle_)
            radioHandle_ = addEventListener(MouseEvent::CLICK, [this](Event& e) { switchRadioButton(&e); });
    }
    set_ = true;
}

void PopField::makeTapTarget() {
    mouseChildren = false;
    mouseEnabled = true;
    buttonMode = true;
    removeEventListener(editHandle_);
    editHandle_ = {};
}

// Lets a tap on the label or background start typing too. Taps on the box or on a visible password
// button are left to those parts.
void PopField::editTapped(Event& e) {
    if (!enabled_ || !nativeKeyBoard || !box_) return;
    auto* mouse = e.as<MouseEvent>();
    if (mouse) {
        if (box_->hitTestPoint(mouse->stageX, mouse->stageY)) return;  // the input layer opens itself
        if (showPass_ && showPass_->visible() && showPass_->hitTestPoint(mouse->stageX, mouse->stageY))
            return;
    }
    nativeKeyBoard->focuseOnStageText();
}

void PopField::boxChanged() {
    if (clear_) clear_->setVisible(box_ && !box_->text().empty());
    send(RENDER);
}

// The minimum is applied when editing ends, not per keystroke, so with min 10 a user can pass
// through "1" on the way to "15". Ending at "7" gives 10; text that is no number stays as typed.
void PopField::editingEnded() {
    if (box_ && !std::isnan(min)) {
        if (auto n = readNumber(box_->text())) box_->setText(numberText(std::max(*n, min)));
    }
    send(u"change");
}

// An empty box counts as 0, so one increase gives 1. With min 0, a decrease turns 1 into 0 and
// then does nothing. Unreadable text is left alone.
void PopField::step(Event& e, int by) {
    e.stopPropagation();
    if (!box_) return;
    const String t = box_->text();
    std::optional<double> n = t.empty() ? std::optional<double>(0) : readNumber(t);
    if (!n) return;
    if (by < 0 && !std::isnan(min) && !(*n > min)) return;
    box_->setText(numberText(*n + by));
    sendBoxChange();
}

// Reading an editable field also copies the box into lastTXT through setText, which sends RENDER.
// A RENDER listener should therefore read text(), which has no side effect; calling data() there
// would recurse.
Value PopField::data() {
    String value;
    if (isEditable && box_) {
        setText(box_->text());
        value = box_->text();
    } else {
        value = lastTXT.value_or(String());
    }
    if (phoneControl) {
        String cleaned = PhoneNumberEditor::clearPhoneNumber(value);
        // The clean-up reports failure as the text "false"; the value is then returned as typed.
        if (cleaned == u"false") {
            platform::trace("This phone number is incorrect");
            return Value(value);
        }
        return Value(cleaned);
    }
    return Value(value);
}

// A nullish value leaves the field as it is. In an editable field only the box is written, and
// lastTXT catches up at the next data().
void PopField::update(const Value& value) {
    if (value.isNullish()) return;
    if (isEditable && box_) {
        box_->setText(value.toString());
        sendBoxChange();
    } else {
        setText(value.toString());
    }
}

String PopField::text() const {
    if (isEditable && box_) return box_->text();
    return lastTXT.value_or(String());
}

// An absent value counts as empty. The read-only branches mirror those of setUp, so the text is
// redrawn by whatever drew it first.
void PopField::setText(std::optional<String> value) {
    const String t = value.value_or(String());
    lastTXT = t;
    if (!box_) return;
    if (isEditable) {
        box_->setText(t);
        sendBoxChange();
    } else if (fieldNumLines == 1) {
        TextPutter::OnButton(box_, t, IsArabic, true, false, true);
    } else if (IsArabic && parag) {
        parag->setUp(t, true, true, false, false, false, true);
    } else {
        box_->setText(t);
    }
}

// The temporary listener's high priority lets it stop "change" before ordinary listeners see it.
// RENDER is not held back.
void PopField::textWithoutChangeEvent(std::optional<String> value) {
    auto stopper = addEventListener(
        u"change", [](Event& e) { e.stopImmediatePropagation(); }, false, 1000);
    setText(std::move(value));
    removeEventListener(stopper);
}

void PopField::tagText(std::optional<String> value) {
    if (label_) label_->setText(u"");
    drawLabel(value.value_or(String()));
}

void PopField::changeColor(unsigned colorFrame) {
    if (auto* clip = dynamic_cast<platform::Clip*>(back_.get()))
        clip->gotoAndStop(static_cast<int>(std::max(1u, colorFrame)));
}

void PopField::backgroundVisible(bool v) {
    if (back_) back_->setVisible(v);
}

// Both flags are needed: mouseChildren shuts off the box and the buttons, while enabled_ is what
// the field's own tap handlers check.
void PopField::setEnabled(bool v) {
    mouseChildren = v;
    enabled_ = v;
}

void PopField::activateKeyBoard() {
    if (nativeKeyBoard && box_ && box_->mouseEnabled && !activeRadioMode) nativeKeyBoard->focuseOnStageText();
}

// Steps through the options in a circle: with A, B, C, the text B gives C and C gives A. An
// unlisted text gives A and returns false, although the value has changed.
bool PopField::switchRadioButton(Event*) {
    if (!enabled_) return false;
    if (!radioButtonArray || radioButtonArray->empty()) {
        platform::trace("No radio button values receved");
        return false;
    }
    // Listeners called below may release the field, and options refers to its member.
    auto keep = sharedAs<PopField>();
    const auto& options = *radioButtonArray;
    const String current = box_ ? box_->text() : lastTXT.value_or(String());
    auto it = std::find(options.begin(), options.end(), current);
    const bool known = it != options.end();
    String next;
    if (!known) {
        String all;
        for (size_t i = 0; i < options.size(); ++i) all += (i ? u"," : u"") + options[i];
        platform::trace(u"Cannot find current value between enterd radio buttons : " + current + u" vs " +
                        all);
        next = options.front();
    } else {
        ++it;
        next = it == options.end() ? options.front() : *it;
    }
    if (box_) box_->setText(next);
    // Set before the notices go out, so a listener that asks for the value gets the new option.
    lastTXT = next;
    sendBoxChange();
    send(u"change");
    return known;
}

// The clip's height alone ignores how far down its content starts, so the parts' bottom edges
// count too: a background from y 20 to 140 gives at least 140.
double PopField::fieldHeight() const {
    auto* self = static_cast<const platform::Clip*>(this);
    double h = self->platform::Clip::height();
    auto bottomIn = [this](const platform::DisplayObject* o) {
        if (!o) return 0.0;
        auto b = o->getBounds(this);
        return b.y + b.height;
    };
    h = std::max({h, bottomIn(label_.get()), bottomIn(box_.get()), bottomIn(back_.get())});
    return h;
}

}  // namespace popForm
