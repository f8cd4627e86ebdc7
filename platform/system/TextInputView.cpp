/*
 * Holds the state of a text box and carries changes both ways between the app and the widget. The
 * app's setters store a value, then call apply() so that an implementation can update its widget.
 * User actions come in through the protected notice methods, which store first and dispatch an
 * event afterwards. The scripted view plays the user: it filters input through admit(), reports it
 * with userEdited() and then places the caret. One global pointer names the focused view, and a
 * registry holds the factory and weak references to the scripted views that create() made.
 */
#include "platform/system/TextInputView.h"

#include <algorithm>
#include <vector>

#include "platform/events/InputEvents.h"

namespace platform {

namespace {

struct Registry {
    TextInputView::Factory factory;
    // Weak, so that being listed does not keep a view alive after its owner drops it.
    std::vector<std::weak_ptr<ScriptedTextInputView>> made;
};

Registry& registry() {
    static auto* r = new Registry();  // views may still be made by exit handlers
    return *r;
}

int clampIndex(int i, size_t size) {
    return std::clamp(i, 0, static_cast<int>(size));
}

}  // namespace

std::shared_ptr<TextInputView> TextInputView::create() {
    auto& r = registry();
    if (r.factory) {
        // A factory that returns null is not an error; the scripted view takes its place.
        if (auto view = r.factory()) return view;
    }
    auto view = ScriptedTextInputView::make();
    // Dropped views are pruned on each creation, which keeps the list from growing with dead
    // entries.
    std::erase_if(r.made, [](const std::weak_ptr<ScriptedTextInputView>& w) { return w.expired(); });
    r.made.push_back(view);
    return view;
}

void TextInputView::setFactory(Factory factory) {
    registry().factory = std::move(factory);
}
bool TextInputView::hasFactory() {
    return static_cast<bool>(registry().factory);
}

namespace {
// Not owning. focusChanged() and the destructor clear it, so it does not outlive the view it
// names.
TextInputView* gFocused = nullptr;
}  // namespace

TextInputView* TextInputView::focused() {
    return gFocused;
}

bool TextInputView::hostKey(const String&, uint32_t, uint32_t) {
    return false;
}

// Clears the global pointer and leaves the host without sending a focus event.
TextInputView::~TextInputView() {
    if (gFocused == this) gFocused = nullptr;
    if (onStage_) {
        if (auto* h = host()) h->detach(*this);
    }
}

// The selection survives as far as it fits: with the caret at 5 in "hello", setting "hi" moves it
// to 2. Only Property::Text is passed to apply(), even when the clamp moved the selection.
void TextInputView::setText(StringView text) {
    text_ = String(text);
    selAnchor_ = clampIndex(selAnchor_, text_.size());
    selActive_ = clampIndex(selActive_, text_.size());
    apply(Property::Text);
}

void TextInputView::selectRange(int anchorIndex, int activeIndex) {
    selAnchor_ = clampIndex(anchorIndex, text_.size());
    selActive_ = clampIndex(activeIndex, text_.size());
    apply(Property::Selection);
}

void TextInputView::setMultiline(bool v) {
    multiline_ = v;
    apply(Property::Multiline);
}
void TextInputView::setEditable(bool v) {
    editable_ = v;
    apply(Property::Editable);
}
void TextInputView::setDisplayAsPassword(bool v) {
    password_ = v;
    apply(Property::Password);
}
void TextInputView::setRestrict(StringView r) {
    restrict_ = String(r);
    apply(Property::Restrict);
}
void TextInputView::setMaxChars(int n) {
    // A negative limit becomes 0, which admit() reads as no limit.
    maxChars_ = std::max(0, n);
    apply(Property::MaxChars);
}
void TextInputView::setSoftKeyboardType(StringView type) {
    keyboardType_ = String(type);
    apply(Property::KeyboardType);
}
void TextInputView::setReturnKeyLabel(StringView label) {
    returnLabel_ = String(label);
    apply(Property::ReturnLabel);
}
void TextInputView::setAutoCorrect(bool v) {
    autoCorrect_ = v;
    apply(Property::AutoCorrect);
}
void TextInputView::setAutoCapitalize(StringView v) {
    autoCapitalize_ = String(v);
    apply(Property::AutoCapitalize);
}
void TextInputView::setFontFamily(StringView family) {
    fontFamily_ = String(family);
    apply(Property::Font);
}
void TextInputView::setFontSize(double size) {
    fontSize_ = size;
    apply(Property::Font);
}
void TextInputView::setColor(uint32_t rgb) {
    // Drops the top byte, so 0xFF336699 is stored as 0x336699.
    color_ = rgb & 0xFFFFFF;
    apply(Property::Color);
}
void TextInputView::setTextAlign(TextFormatAlign a) {
    align_ = a;
    apply(Property::Align);
}

void TextInputView::setOnStage(bool on) {
    if (on == onStage_) return;
    // Focus goes while the view still counts as on stage, so "focusOut" listeners see it there.
    if (!on && focused_) clearFocus();
    onStage_ = on;
    if (auto* h = host()) {
        if (on) {
            h->attach(*this);
            h->update(*this);
        } else {
            h->detach(*this);
        }
    }
}

void TextInputView::changed() {
    if (!onStage_) return;
    if (auto* h = host()) h->update(*this);
}

void TextInputView::assignFocus() {
    if (!onStage_ || !visible()) return;
    focusChanged(true);
}

void TextInputView::clearFocus() {
    focusChanged(false);
}

// The new text is stored before the event, so a listener reads it from text(). The selection is
// only clamped here; the caller moves the caret.
void TextInputView::userEdited(StringView text) {
    text_ = String(text);
    selAnchor_ = clampIndex(selAnchor_, text_.size());
    selActive_ = clampIndex(selActive_, text_.size());
    Event e(Event::CHANGE);
    dispatchEvent(e);
}

// Repeated reports of the same state return early, so each real change sends one event. The global
// pointer is set before the event, so listeners can rely on focused().
void TextInputView::focusChanged(bool focused) {
    if (focused == focused_) return;
    focused_ = focused;
    if (focused)
        gFocused = this;
    else if (gFocused == this)
        gFocused = nullptr;
    FocusEvent e(focused ? FocusEvent::FOCUS_IN : FocusEvent::FOCUS_OUT, false);
    dispatchEvent(e);
}

void TextInputView::keyReleased(uint32_t keyCode, uint32_t charCode) {
    KeyboardEvent e(KeyboardEvent::KEY_UP, keyCode, charCode);
    dispatchEvent(e);
}

void TextInputView::softKeyboardClosed() {
    Event e(SOFT_KEYBOARD_DEACTIVATE);
    dispatchEvent(e);
}

// The last matching entry decides. With "a-z^m", "m" is first allowed by the range and then
// excluded, while "k" stays allowed. With "^a-z" the start value is true, "q" is excluded and "7"
// passes.
bool TextInputView::allows(StringView restriction, char16_t c) {
    if (restriction.empty()) return true;
    // Characters and ranges are allowed in turn; each "^" switches to excluding and back. A
    // pattern that starts by excluding allows everything else.
    bool allowed = restriction.front() == u'^';
    bool including = true;
    for (size_t i = 0; i < restriction.size(); ++i) {
        char16_t from = restriction[i];
        if (from == u'^') {
            including = !including;
            continue;
        }
        // The escaped character is taken after the "^" test, so an escaped "^" is literal. A
        // backslash at the very end stands for itself.
        if (from == u'\\' && i + 1 < restriction.size()) from = restriction[++i];
        char16_t to = from;
        // A range needs a character after the hyphen; in "a-" the hyphen is an ordinary character.
        if (i + 2 < restriction.size() && restriction[i + 1] == u'-') {
            size_t j = i + 2;
            to = restriction[j];
            if (to == u'\\' && j + 1 < restriction.size()) to = restriction[++j];
            i = j;
        }
        // Taking min and max lets a reversed range such as "9-0" work like "0-9".
        if (c >= std::min(from, to) && c <= std::max(from, to)) allowed = including;
    }
    return allowed;
}

// Filtering comes before cutting, so dropped characters use up no room: "a1b2c3" under "0-9" with
// limit 5 and 3 units present becomes "123", then "12".
String TextInputView::admit(StringView typed, StringView restriction, int maxChars, int currentLength) {
    String out;
    for (char16_t c : typed)
        if (allows(restriction, c)) out.push_back(c);
    if (maxChars > 0) {
        // setText() does not enforce the limit, so the current length can exceed it; room then
        // stays at 0.
        const int room = std::max(0, maxChars - currentLength);
        if (static_cast<int>(out.size()) > room) {
            out.resize(room);
            // Never leave half a surrogate pair.
            if (!out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) out.pop_back();
        }
    }
    return out;
}

// ---- scripted view

std::vector<std::shared_ptr<ScriptedTextInputView>> ScriptedTextInputView::made() {
    std::vector<std::shared_ptr<ScriptedTextInputView>> out;
    for (auto& w : registry().made)
        if (auto v = w.lock()) out.push_back(std::move(v));
    return out;
}

std::shared_ptr<ScriptedTextInputView> ScriptedTextInputView::last() {
    auto& made = registry().made;
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        if (auto v = it->lock()) return v;
    return nullptr;
}

// Empties the list only; the views live on with their owners.
void ScriptedTextInputView::forgetMade() {
    registry().made.clear();
}

String ScriptedTextInputView::type(StringView chars) {
    if (!shown() || !hasFocus() || !editable()) return {};
    const int begin = std::min(selectionAnchorIndex(), selectionActiveIndex());
    const int end = std::max(selectionAnchorIndex(), selectionActiveIndex());
    String current = text();
    // The selected units are about to go, so they free room. In "hello" with 1 to 4 selected and
    // limit 4, kept is 2; typing "xyz" inserts "xy", giving "hxyo" with the caret at 3.
    const int kept = static_cast<int>(current.size()) - (end - begin);
    String inserted = admit(chars, restrict(), maxChars(), kept);
    // When nothing passes the filter, the selection is left in place and no "change" is sent.
    if (inserted.empty()) return {};
    current.replace(begin, end - begin, inserted);
    const int caret = begin + static_cast<int>(inserted.size());
    userEdited(current);
    // Runs after the "change" listeners; if one of them shortened the text, selectRange() clamps
    // the caret to it.
    selectRange(caret, caret);
    return inserted;
}

bool ScriptedTextInputView::backspace() {
    if (!shown() || !hasFocus() || !editable()) return false;
    int begin = std::min(selectionAnchorIndex(), selectionActiveIndex());
    const int end = std::max(selectionAnchorIndex(), selectionActiveIndex());
    if (begin == end) {
        if (begin == 0) return false;
        --begin;
        // Landing on the low half of a surrogate pair steps back once more, so the pair goes as a
        // whole: with "a" plus a pair and the caret at 3, begin ends at 1.
        if (begin > 0 && text()[begin] >= 0xDC00 && text()[begin] <= 0xDFFF) --begin;
    }
    String current = text();
    current.erase(begin, end - begin);
    userEdited(current);
    selectRange(begin, begin);
    return true;
}

// The old text is replaced entirely, so the length limit counts from 0. Unlike type(), this sends
// "change" even when the filter leaves nothing.
bool ScriptedTextInputView::replaceAll(StringView text) {
    if (!shown() || !hasFocus() || !editable()) return false;
    String admitted = admit(text, restrict(), maxChars(), 0);
    userEdited(admitted);
    selectRange(static_cast<int>(admitted.size()), static_cast<int>(admitted.size()));
    return true;
}

void ScriptedTextInputView::pressKey(uint32_t keyCode) {
    // The line break passes through the same restriction and limit as other typing and may insert
    // nothing; the key-up follows either way.
    if (keyCode == Keyboard::ENTER && multiline()) type(u"\r");
    keyReleased(keyCode);
}

// Control codes, Enter and codes that do not fit one UTF-16 unit are left to the application. For
// the rest the answer is true even if the edit was refused, and a key-up is claimed without
// editing again.
bool ScriptedTextInputView::hostKey(const String& kind, uint32_t keyCode, uint32_t charCode) {
    const bool isText = charCode >= 0x20 && charCode != 0x7F && charCode <= 0xFFFF && keyCode != Keyboard::ENTER;
    if (keyCode != Keyboard::BACKSPACE && !isText) return false;
    if (kind == KeyboardEvent::KEY_DOWN) {
        if (keyCode == Keyboard::BACKSPACE)
            backspace();
        else
            type(String(1, static_cast<char16_t>(charCode)));
    }
    return true;
}

void ScriptedTextInputView::blur() {
    if (hasFocus()) focusChanged(false);
}

void ScriptedTextInputView::closeSoftKeyboard() {
    softKeyboardClosed();
}

}  // namespace platform
