/*
 * Lets the user type into a text field through a native input view, while the field itself turns
 * transparent and just stores the text. create builds an editor and start attaches it, at once or
 * when the field reaches the stage. At rest a display copy shows the text; a tap or focus moves
 * the editor from Idle to Editing and brings up the native view. save writes the text back and
 * sends CHANGE, which redraws the copy. A native-only editor has no copy and works on the native
 * view directly. unLoad takes down what attach built, and a shared channel lets one editor make
 * the others save.
 */
#include "app/FarsiInputCorrection.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/DevicePrefrence.h"
#include "app/Obj.h"
#include "app/UnicodeStatic.h"
#include "app/com/dravixapp/StringFunctions.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/display/Stage.h"
#include "platform/events/InputEvents.h"
#include "platform/system/Clipboard.h"

using platform::Event;
using platform::EventDispatcher;
using platform::String;
using platform::StringView;
using platform::TextField;
using platform::TextInputView;

namespace {

// Sent on the field itself, so it reaches the editors of that one field.
constexpr const char16_t* REMOVE_OLD_TEXT = u"REMOVE_OLD_TEXT";
// Sent on the shared channel, so it reaches editors of other fields too.
constexpr const char16_t* HIDE_OTEHER_TEXTS = u"hideOtherTexts";
constexpr uint32_t kEnter = 13;

// The shared channel keeps every attached editor until it detaches.
std::vector<std::shared_ptr<FarsiInputCorrection>>& attachedEditors() {
    // Allocated once and never deleted, so the list stays usable while other statics are destroyed
    // at exit.
    static auto* editors = new std::vector<std::shared_ptr<FarsiInputCorrection>>();
    return *editors;
}

// These keyboard types get NUMBER_RESTRICTION in start when the caller gives no restriction. The
// match is exact, case included.
bool isNumberKeyboard(const String& type) {
    return type == u"number" || type == u"decimal" || type == u"phone";
}

// The desktop asks for the family, without the style words of the embedded font's name.
String fontFamilyOf(String name) {
    // "Sample Bold" becomes "Sample". The leading space is part of the match, so a name that
    // begins with Bold keeps it.
    for (StringView word : {StringView(u" Bold"), StringView(u" Regular")}) {
        for (size_t at = name.find(word); at != String::npos; at = name.find(word))
            name.erase(at, word.size());
    }
    return name;
}

}  // namespace

// ---- hooks

void FarsiInputCorrection::Hook::clear() {
    // The dispatcher may already be gone, in which case there is nothing to remove. Emptying both
    // members makes a second clear harmless, which unLoad followed by the destructor relies on.
    if (auto target = on.lock()) target->removeEventListener(handle);
    on.reset();
    handle = {};
}

// Registers a listener that holds the editor weakly, so a hook alone never keeps an editor alive.
// It needs an editor already owned by a shared_ptr, so it cannot be used from the constructor.
FarsiInputCorrection::Hook FarsiInputCorrection::listen(EventDispatcher& on, const String& type,
                                                        std::function<void(FarsiInputCorrection&, Event&)> fn,
                                                        int priority) {
    Hook h;
    h.on = on.weak_from_this();
    std::weak_ptr<FarsiInputCorrection> self = weak_from_this();
    h.handle = on.addEventListener(
        type,
        [self, fn = std::move(fn)](Event& e) {
            // The lock holds the editor for the length of the call, so a handler that unloads it
            // does not destroy it midway.
            if (auto editor = self.lock()) fn(*editor, e);
        },
        false, priority);
    return h;
}

// One channel serves all editors. It is owned by a shared_ptr because listen takes a weak pointer
// from it, and without an owner Hook::clear could not find it again.
EventDispatcher& FarsiInputCorrection::hideAllTexts() {
    static auto* channel = new std::shared_ptr<EventDispatcher>(std::make_shared<EventDispatcher>());
    return **channel;
}

// ---- making

std::shared_ptr<FarsiInputCorrection> FarsiInputCorrection::setUp(
    FieldPtr textField, std::optional<String> softKeyFormat, bool convertArabic, bool correctingArabicNumbers,
    bool clearAfterClicked, bool justShowNativeText, bool editableNative, bool controllStageChangesTo,
    std::optional<String> ReturnLable, DoneFunction onDoneFunction,
    std::optional<String> restrictCharacterRange) {
    // Differs from create in its defaults: a missing keyboard type or return label becomes
    // "default" here, so both count as given. create passes the absence on, and makeNativeView
    // then leaves those two settings alone.
    return create(std::move(textField), softKeyFormat.value_or(u"default"), convertArabic,
                  correctingArabicNumbers, clearAfterClicked, justShowNativeText, editableNative,
                  controllStageChangesTo, ReturnLable.value_or(u"default"), std::move(onDoneFunction),
                  std::move(restrictCharacterRange));
}

// Construction and start are separate because start and attach call shared_from_this, which works
// only once make_shared has handed over ownership. The returned editor can still be waiting for
// its field to reach the stage.
std::shared_ptr<FarsiInputCorrection> FarsiInputCorrection::create(
    FieldPtr textField, std::optional<String> softKeyFormat, bool convertArabic, bool correctingArabicNumbers,
    bool clearAfterClicked, bool justShowNativeText, bool editableNative, bool controllStageChangesTo,
    std::optional<String> ReturnLable, DoneFunction onDoneFunction,
    std::optional<String> restrictCharacterRange) {
    auto editor = std::make_shared<FarsiInputCorrection>(
        Token{}, std::move(textField), std::move(softKeyFormat), convertArabic, correctingArabicNumbers,
        clearAfterClicked, justShowNativeText, editableNative, controllStageChangesTo, std::move(ReturnLable),
        std::move(onDoneFunction), std::move(restrictCharacterRange));
    editor->start();
    return editor;
}

// Only stores the settings. preventConvertor is read here, so changing it later does not affect an
// existing editor.
FarsiInputCorrection::FarsiInputCorrection(Token, FieldPtr textField, std::optional<String> softKeyFormat,
                                           bool convertArabic, bool correctingArabicNumbers,
                                           bool clearAfterClicked, bool justShowNativeText,
                                           bool editableNative, bool controllStageChangesTo,
                                           std::optional<String> ReturnLable, DoneFunction onDoneFunction,
                                           std::optional<String> restrictCharacterRange)
    : field_(textField),
      itsArabic_(convertArabic && !preventConvertor),
      keyFormat_(softKeyFormat.value_or(String())),
      hasKeyFormat_(softKeyFormat.has_value()),
      returnLable_(ReturnLable.value_or(String())),
      hasReturnLable_(ReturnLable.has_value()),
      onlyNativeText_(justShowNativeText),
      correctNums_(correctingArabicNumbers),
      clearInputText_(clearAfterClicked),
      editableNativeText_(editableNative),
      onDone_(std::move(onDoneFunction)),
      listenToChangesAllTheTime_(controllStageChangesTo),
      restrict_(std::move(restrictCharacterRange)) {}

// Also covers an editor that goes away without unLoad. It clears arrival_ too, which unLoad leaves
// in place.
FarsiInputCorrection::~FarsiInputCorrection() {
    for (Hook* h :
         {&arrival_, &focusIn_, &removeOld_, &removedFromStage_, &fieldChange_, &frame_, &hideOthers_,
          &copyTap_, &nativeChange_, &nativeFocusIn_, &nativeFocusOut_, &nativeKeyUp_, &nativeKeyboard_})
        h->clear();
    if (focusOutTimeOutId_) platform::clearTimeout(focusOutTimeOutId_);
    if (native_) native_->setOnStage(false);
}

// Settles the field's restriction first, because makeNativeView copies it into the native view
// during attach. A field that is already gone leaves the editor Detached.
void FarsiInputCorrection::start() {
    FieldPtr field = field_.lock();
    if (!field) {
        state_ = State::Detached;
        return;
    }
    // The given restriction replaces the field's own in every case.
    if (restrict_) {
        // The caller's range wins, then the number set for a number keyboard, and otherwise the
        // restriction is emptied. With no range given, "phone" gets NUMBER_RESTRICTION and
        // "default" gets none.
        field->restrict = *restrict_;
    } else if (hasKeyFormat_ && isNumberKeyboard(keyFormat_)) {
        field->restrict = NUMBER_RESTRICTION;
    } else {
        field->restrict.clear();
    }
    // An editor attached here gets no arrival listener, so the field's later return to the stage
    // does not attach it again.
    if (field->stage()) {
        attach();
        return;
    }
    bornWaiting_ = true;
    state_ = State::Waiting;
    // This listener is the field's hold on the editor: it lives as long as the field.
    auto self = shared_from_this();
    arrival_.on = field->weak_from_this();
    // The strong capture makes no cycle, since the editor holds its field weakly. Detached is
    // accepted so that a field taken off the stage and put back gets its editor again, while the
    // state test stops a second attach on a live one.
    arrival_.handle = field->addEventListener(Event::ADDED_TO_STAGE, [self](Event&) {
        if (self->state_ == State::Waiting || self->state_ == State::Detached) self->attach();
    });
}

void FarsiInputCorrection::attach() {
    FieldPtr field = field_.lock();
    if (!field || !field->stage()) return;
    auto keep = shared_from_this();

    // 1. An earlier editor of the field lets go.
    Event removeOld(REMOVE_OLD_TEXT);
    // Must come before this editor listens for the same event further down, or it would unload
    // itself. It also precedes the alpha change, because the earlier editor's unLoad sets the
    // alpha back to 1.
    field->dispatchEvent(removeOld);
    focusIn_ = listen(*field, FOCUS_IN, [](FarsiInputCorrection& self, Event&) { self.focuseOnStageText(); });

    // 2. The field is only the store from now on. Its format is read on a plain character.
    field->setAlpha(0);
    field->selectable = false;
    const auto runs = field->getTextRuns();
    // The runs are saved before this line because the single character replaces them. They are put
    // back as soon as the format has been read.
    field->setText(u"-");
    const platform::TextFormat format = field->getTextFormat();
    field->replaceTextRuns(0, field->length(), runs);
    textColor_ = format.color.value_or(field->textColor());
    align_ = format.align;

    // 3.
    if (!onlyNativeText_) {
        // The copy is drawn before the next step empties the field, so it still shows the starting
        // text that then serves as the prompt.
        makeDisplayCopy(*field, format);
        refresh();
    }
    // 4.
    if (clearInputText_) {
        // The starting text becomes the prompt that refresh shows whenever the field is empty. The
        // copy drops its password mode and takes the lighter colour, so the prompt stays readable
        // in a password field.
        inputLableText_ = field->text();
        field->setText(u"");
        if (!onlyNativeText_ && copy_) {
            copy_->setDisplayAsPassword(false);
            copy_->setEmbedFonts(field->embedFonts());
            copy_->setTextColor(placeholderColor(textColor_));
        }
    }
    // 5.
    makeNativeView(*field, format);
    // 6.
    if (!onlyNativeText_) {
        copyTap_ = listen(*copy_, platform::MouseEvent::CLICK,
                          [](FarsiInputCorrection& self, Event&) { self.focuseOnStageText(); });
    } else {
        // A native-only view is on show from the start. It is filled before the listeners below
        // exist, so this text cannot trigger liveCopy.
        native_->setOnStage(true);
        native_->setText(forNative(field->text()));
        native_->setVisible(true);
        place();
    }
    // 7.
    auto saveHandler = [](FarsiInputCorrection& self, Event&) {
        // Losing the focus and closing the keyboard can both report the end of one edit. The first
        // save resets editing_, so the second event is ignored. A native-only editor can be typed
        // in without editing_ being set, so it is let through.
        if (self.editing_ || self.onlyNativeText_) self.save();
    };
    // On iOS the loss of focus alone triggers the save.
    if (!DevicePrefrence::isIOS())
        nativeKeyboard_ = listen(*native_, TextInputView::SOFT_KEYBOARD_DEACTIVATE, saveHandler);
    if (listenToChangesAllTheTime_)
        nativeChange_ =
            listen(*native_, Event::CHANGE, [](FarsiInputCorrection& self, Event&) { self.liveCopy(); });
    nativeFocusOut_ = listen(*native_, platform::FocusEvent::FOCUS_OUT, saveHandler);
    // Copied at attach, so a later change of the shared flag affects only editors attached after
    // it.
    clearClipboardOnFocus_ = clearClipBoardsBeforInsert;
    nativeFocusIn_ = listen(*native_, platform::FocusEvent::FOCUS_IN, [](FarsiInputCorrection& self, Event&) {
        if (self.clearClipboardOnFocus_) platform::Clipboard::instance().clear();
    });
    // The high priority puts this handler ahead of lower-priority key listeners on the same view.
    nativeKeyUp_ = listen(
        *native_, platform::KeyboardEvent::KEY_UP,
        [](FarsiInputCorrection& self, Event& e) { self.doneKeyTest(e); }, 1000);
    // 8.
    if (!onlyNativeText_) {
        // Native-only editors do not join the channel, so they are not asked to save when another
        // editor opens.
        hideOthers_ = listen(hideAllTexts(), HIDE_OTEHER_TEXTS, [](FarsiInputCorrection& self, Event&) {
            if (self.editing_) self.save();
        });
        // makeNativeView put the view on the stage; it now leaves until focuseOnStageText brings
        // it back.
        native_->setVisible(false);
        native_->setOnStage(false);
    }
    // Code that changes the field's text from outside must send CHANGE on the field for the
    // display to follow.
    fieldChange_ =
        listen(*field, Event::CHANGE, [](FarsiInputCorrection& self, Event&) { self.onFieldChanged(); });
    // 9.
    if (!betterPerformanc)
        frame_ = listen(*field, Event::ENTER_FRAME, [](FarsiInputCorrection& self, Event&) { self.place(); });
    // Shared by two events: the field leaving the stage, and a newer editor taking the field over.
    auto unload = [](FarsiInputCorrection& self, Event&) { self.unLoad(); };
    removedFromStage_ = listen(*field, Event::REMOVED_FROM_STAGE, unload);
    removeOld_ = listen(*field, REMOVE_OLD_TEXT, unload);

    state_ = State::Idle;
    // The list is a strong hold, so an editor works on even if the caller drops the pointer that
    // create returned. The search prevents a double entry.
    auto& editors = attachedEditors();
    if (std::find(editors.begin(), editors.end(), keep) == editors.end()) editors.push_back(keep);
}

// The copy joins the field's own parent, so the field's position and scale apply to it unchanged.
// It is neither editable nor selectable, and a tap on it opens the native view.
void FarsiInputCorrection::makeDisplayCopy(TextField& field, const platform::TextFormat& format) {
    copy_ = TextField::create();
    copy_->type = platform::TextFieldType::Dynamic;
    copy_->selectable = false;
    copy_->setMultiline(field.multiline());
    copy_->setWordWrap(field.wordWrap());
    copy_->setWidth(field.boxWidth());
    copy_->setHeight(field.boxHeight());
    copy_->setX(field.x());
    copy_->setY(field.y());
    copy_->setScaleX(field.scaleX());
    copy_->setScaleY(field.scaleY());
    copy_->border = field.border;
    copy_->borderColor = field.borderColor;
    copy_->background = field.background;
    copy_->backgroundColor = field.backgroundColor;
    copy_->maxChars = field.maxChars;
    // The colour is set after the format, because the format may carry none; textColor_ has then
    // fallen back to the field's colour.
    copy_->setDefaultTextFormat(format);
    copy_->setTextColor(textColor_);
    // Device fonts for a password field, as the field itself has them.
    copy_->setEmbedFonts(field.embedFonts());
    if (auto* parent = field.parent()) parent->addChild(copy_);
}

void FarsiInputCorrection::makeNativeView(TextField& field, const platform::TextFormat& format) {
    native_ = TextInputView::create();
    native_->setMultiline(field.multiline());
    native_->setColor(textColor_);
    native_->setRestrict(field.restrict);
    native_->setAutoCorrect(false);
    native_->setAutoCapitalize(u"none");
    native_->setDisplayAsPassword(field.displayAsPassword());
    if (editableNativeText_) native_->setMaxChars(field.maxChars);
    native_->setEditable(editableNativeText_);
    if (DevicePrefrence::isItPC() && format.font) native_->setFontFamily(fontFamilyOf(*format.font));
    // The native view does not scale with the stage, so the size is multiplied by the stage scale
    // and rounded half up. A size of 15 at scale 1.5 gives 22.5 and becomes 23. A format without a
    // size counts as 12.
    const double size = format.size.value_or(12) * DevicePrefrence::StageScaleFactor();
    native_->setFontSize(std::floor(size + 0.5));
    if (editableNativeText_) {
        if (hasKeyFormat_) native_->setSoftKeyboardType(keyFormat_);
        if (hasReturnLable_) native_->setReturnKeyLabel(returnLable_);
    }
    native_->setTextAlign(align_.value_or(platform::TextFormatAlign::Center));
    native_->setOnStage(true);
}

// ---- states

void FarsiInputCorrection::focuseOnStageText() {
    // Starts only from Idle, so a tap and a focus event for the same opening do not run it twice.
    if (state_ != State::Idle || editing_) return;
    FieldPtr field = field_.lock();
    if (!field || !native_) return;
    auto keep = shared_from_this();
    // Every other editor that is typing saves first.
    Event hide(HIDE_OTEHER_TEXTS);
    // Sent before editing_ is set, so this editor's own listener on the channel does nothing.
    hideAllTexts().dispatchEvent(hide);
    // The other editors' saves send events on their fields, and a listener there may have unloaded
    // this editor, so the state is tested again.
    if (state_ != State::Idle) return;
    if (auto* stage = field->stage()) stage->setFocus(nullptr);
    native_->setVisible(true);
    native_->setOnStage(true);
    native_->setText(forNative(field->text()));
    // Emptied so that the text is not drawn twice, under the native view and in it. The CHANGE
    // event from save fills it again.
    if (copy_) copy_->setText(u"");
    editing_ = true;
    state_ = State::Editing;
    // place returns early for a hidden view, so it has to follow setVisible.
    place();
    native_->assignFocus();
    // Two equal ends put the caret behind the last character with nothing selected.
    const int end = static_cast<int>(native_->text().size());
    native_->selectRange(end, end);
}

void FarsiInputCorrection::liveCopy() {
    FieldPtr field = field_.lock();
    // The visibility test matters after a save: save hides the view before emptying it, so that
    // emptying cannot come through here and wipe the field.
    if (!field || !native_ || !native_->visible()) return;
    platform::trace("FarsiInputCorrection: the field follows the typing");
    String text = RemoveEnters(native_->text());
    if (correctNums_) text = UnicodeStatic::numberCorrection(text);
    // On the desktop the corrected letters also go back into the view being typed in. The
    // selection is read before the text is replaced and set again after it, and equal text is left
    // untouched.
    if (DevicePrefrence::isItPC()) {
        const String own = UnicodeStatic::KaafYe(native_->text());
        if (own != native_->text()) {
            const int anchor = native_->selectionAnchorIndex(), active = native_->selectionActiveIndex();
            native_->setText(own);
            native_->selectRange(anchor, active);
        }
    }
    field->setText(UnicodeStatic::KaafYe(text));
    // The display copy (or the native view) is not refreshed while the user types.
    ownChangeListenerOff_ = true;
    // Outside listeners still hear each change. The flag only silences onFieldChanged, which would
    // otherwise redraw the copy, or overwrite the native view, in the middle of typing.
    Event change(Event::CHANGE, true);
    field->dispatchEvent(change);
    ownChangeListenerOff_ = false;
}

// Resets editing_ and the state before touching the view, because clearFocus can raise the
// focus-out event that calls save again. The local strong pointer keeps the editor alive if a
// listener unloads it.
void FarsiInputCorrection::save() {
    auto keep = shared_from_this();
    editing_ = false;
    if (state_ == State::Editing) state_ = State::Idle;
    FieldPtr field = field_.lock();
    if (!field || !native_) return;
    // The text takes the same steps as in liveCopy, so the field ends up with the same form either
    // way. It must be read before the view is emptied below.
    String text = RemoveEnters(native_->text());
    if (correctNums_) text = UnicodeStatic::numberCorrection(text);
    field->setText(UnicodeStatic::KaafYe(text));
    if (!onlyNativeText_) {
        native_->clearFocus();
        native_->setVisible(false);
        native_->setText(u"");
    }
    // CHANGE goes first, so the copy is redrawn by the time CLOSE reports the end of the edit.
    // Both are sent even when the text is the same as before.
    Event change(Event::CHANGE, true);
    field->dispatchEvent(change);
    Event close(Event::CLOSE);
    field->dispatchEvent(close);
}

void FarsiInputCorrection::onFieldChanged() {
    if (ownChangeListenerOff_) return;
    // After a save this also carries the corrected text back into a native-only view.
    if (onlyNativeText_) {
        FieldPtr field = field_.lock();
        if (field && native_) native_->setText(forNative(field->text()));
        return;
    }
    refresh();
}

void FarsiInputCorrection::refresh() {
    if (onlyNativeText_) {
        platform::trace("FarsiInputCorrection: a native-only editor has no display copy to refresh");
        return;
    }
    FieldPtr field = field_.lock();
    if (!field || !copy_) return;
    String text;
    uint32_t colour;
    bool password;
    if (!field->text().empty()) {
        text = field->text();
        colour = textColor_;
        password = field->displayAsPassword();
    } else {
        // An empty field shows the prompt if clearInputText_ is set, and otherwise nothing.
        // Password mode is off here so that the prompt is not turned into bullets.
        text = clearInputText_ ? inputLableText_ : String();
        colour = placeholderColor(textColor_);
        password = false;
    }
    copy_->setDisplayAsPassword(password);
    // A password shows one bullet a character: its text is never shaped into ligatures.
    const bool shape =
        !password && (itsArabic_ || (detectArabic && com::dravixapp::StringFunctions::isPersian(text)));
    // itsArabic_ shapes any text that is not a password; detectArabic shapes only what isPersian
    // accepts.
    if (shape) {
        UnicodeStatic::fastUnicodeOnLines(*copy_, text);
    } else {
        copy_->setText(text);
    }
    copy_->setTextColor(colour);
    copy_->setEmbedFonts(!copy_->displayAsPassword());
}

void FarsiInputCorrection::doneKeyTest(Event& e) {
    auto* key = e.as<platform::KeyboardEvent>();
    FieldPtr field = field_.lock();
    if (!key || !field) return;
    // Key codes of a password field are kept out of the trace, since they would spell out the
    // password.
    if (!passwordField()) platform::trace("FarsiInputCorrection key up : " + std::to_string(key->keyCode));
    // The action key ends the editing in any field, but Enter does so only in a single-line one,
    // as it belongs to the text in a multi-line field.
    const bool done =
        key->keyCode == TextInputView::ACTION_KEY || (key->keyCode == kEnter && !field->multiline());
    if (!done) return;
    platform::trace("FarsiInputCorrection: the done key ends the editing");
    doneAction();
}

// Dropping the focus makes the view's focus-out handler save. The callback waits for a timer, so
// it runs after the current event has been handled.
void FarsiInputCorrection::doneAction() {
    auto keep = shared_from_this();
    FieldPtr field = field_.lock();
    if (field && field->stage()) {
        field->stage()->setFocus(nullptr);
        // The native view loses the focus with the stage's, and the editor saves.
        if (native_) native_->clearFocus();
    }
    // A timer still pending is replaced, so two quick calls lead to one callback.
    if (focusOutTimeOutId_) platform::clearTimeout(focusOutTimeOutId_);
    focusOutTimeOutId_ = 0;
    if (!onDone_) return;
    std::weak_ptr<FarsiInputCorrection> self = weak_from_this();
    std::weak_ptr<TextField> weakField = field_;
    // The timer holds both objects weakly. If the field is gone by then, the callback receives a
    // null pointer and has to cope with it.
    focusOutTimeOutId_ = platform::setTimeout(
        [self, weakField] {
            auto editor = self.lock();
            if (!editor) return;
            // Reset before the callback, so that a new timer started from within it keeps its id.
            editor->focusOutTimeOutId_ = 0;
            editor->onDone_(weakField.lock());
        },
        1);
}

// Ends the edit just as the done key does, callback included. The extra refresh redraws the copy
// even when there was nothing to save.
void FarsiInputCorrection::closeKeyBoard() {
    doneAction();
    refresh();
}

void FarsiInputCorrection::place() {
    // A hidden native-only view carries on, because the visibility test below is what shows it
    // again. attach and focuseOnStageText call this directly; the per-frame calls exist only if
    // betterPerformanc was off at attach.
    if (!native_ || (!native_->visible() && !onlyNativeText_)) return;
    FieldPtr field = field_.lock();
    if (!field) return;
    platform::Stage* stage = field->stage();
    if (!stage) return;
    if (!onlyNativeText_ && copy_) {
        copy_->setX(field->x());
        copy_->setY(field->y());
    }
    if (onlyNativeText_) {
        // Hidden while a pop-up or a page covers the field.
        native_->setVisible(Obj::getVisible(field.get()) && Obj::isAccesibleByMouse(field.get()));
    }
    // The bounds are taken in stage coordinates and then mapped to the surface coordinates that
    // the native view uses.
    const platform::Rect onStage = field->getBounds(stage);
    native_->setViewport(stage->stageToSurface().applyBounds(onStage));
}

// Does nothing on a second call. arrival_ is left out on purpose of the hooks cleared here, since
// it attaches the editor again when the field returns. The strong pointer matters at the end,
// where the list may drop the last other owner.
void FarsiInputCorrection::unLoad() {
    if (state_ == State::Detached) return;
    auto keep = weak_from_this().lock();
    // 1.
    for (Hook* h :
         {&frame_, &removedFromStage_, &removeOld_, &fieldChange_, &focusIn_, &hideOthers_, &copyTap_})
        h->clear();
    // 2.
    if (FieldPtr field = field_.lock()) field->setAlpha(1);
    if (copy_ && copy_->parent()) copy_->parent()->removeChild(copy_.get());
    copy_ = nullptr;
    // 3.
    for (Hook* h : {&nativeChange_, &nativeFocusIn_, &nativeFocusOut_, &nativeKeyUp_, &nativeKeyboard_})
        h->clear();
    // The view's listeners are removed first, so its leaving the stage cannot start a save.
    if (native_) native_->setOnStage(false);
    native_ = nullptr;
    // 4.
    if (focusOutTimeOutId_) platform::clearTimeout(focusOutTimeOutId_);
    // An unload before the timer fires cancels the done callback.
    focusOutTimeOutId_ = 0;
    editing_ = false;
    state_ = State::Detached;
    std::erase(attachedEditors(), keep);
}

// Sends the removal event by hand, which makes an attached editor unload while the field stays on
// the stage. Other listeners for that event on the field hear it as well.
void FarsiInputCorrection::clear(const FieldPtr& textField) {
    if (!textField) return;
    Event removed(Event::REMOVED_FROM_STAGE);
    textField->dispatchEvent(removed);
}

// Changes only the copy. The next refresh reads the field's own password setting and brings the
// bullets back.
void FarsiInputCorrection::showPass() {
    if (onlyNativeText_ || !copy_) return;
    copy_->setDisplayAsPassword(false);
    copy_->setEmbedFonts(true);
}

void FarsiInputCorrection::hidePass() {
    if (onlyNativeText_ || !copy_) return;
    FieldPtr field = field_.lock();
    copy_->setDisplayAsPassword(field && field->displayAsPassword());
    copy_->setEmbedFonts(!copy_->displayAsPassword());
}

void FarsiInputCorrection::resetForTests() {
    // Works on a copy of the list, because unLoad erases from the original and would invalidate
    // the loop.
    const auto editors = attachedEditors();
    for (const auto& editor : editors) editor->unLoad();
    attachedEditors().clear();
    betterPerformanc = preventConvertor = detectArabic = clearClipBoardsBeforInsert = false;
}

// ---- helpers

uint32_t FarsiInputCorrection::placeholderColor(uint32_t rgb) {
    // Moves each channel halfway to white, rounding down. 0x336699 has 51, 102 and 153, which
    // become 153, 178 and 204, so the result is 0x99B2CC. Black gives 0x7F7F7F and white stays
    // white.
    const uint32_t r = (((rgb >> 16) & 0xFF) + 255) / 2, g = (((rgb >> 8) & 0xFF) + 255) / 2,
                   b = ((rgb & 0xFF) + 255) / 2;
    return (r << 16) | (g << 8) | b;
}

bool FarsiInputCorrection::passwordField() const {
    FieldPtr field = field_.lock();
    // Either side is enough, so the answer holds even if the field or the view is already gone.
    return (field && field->displayAsPassword()) || (native_ && native_->displayAsPassword());
}

String FarsiInputCorrection::forNative(StringView text) {
    String out(text);
    // Swaps one character for one, so the length and the caret positions stay the same.
    std::replace(out.begin(), out.end(), u'\n', u'\r');
    return out;
}

// Makes white space visible in printed text: "a b" followed by a line feed gives
// "a[SPACE]b[NEWLINE N]". Other characters pass unchanged.
String FarsiInputCorrection::visualString(StringView text) {
    String out;
    for (char16_t c : text) {
        switch (c) {
            case u' ':
                out += u"[SPACE]";
                break;
            case u'\t':
                out += u"[TAB]";
                break;
            case u'\r':
                out += u"[NEWLINE R]";
                break;
            case u'\n':
                out += u"[NEWLINE N]";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}
