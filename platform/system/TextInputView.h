#pragma once
// The platform's native text-input view: a system text box floating above the display list at
// a rectangle in device pixels. The app sets its text and look; the user types into it.
//
// Notices, all on the view itself (not bubbling):
//   "change"                  the user changed the text (never for setText)
//   "focusIn", "focusOut"     the view gained or lost the keyboard focus
//   "keyUp"                   a key was released in the view (KeyboardEvent)
//   "softKeyboardDeactivate"  the on-screen keyboard went away
// A view is shown only while it is on the stage (the host's overlay) and visible. The text of
// a password view is never written anywhere but the view and its owner.
//
// create() asks the factory the host registered (a GTK entry on the desktop); without one it
// makes a ScriptedTextInputView, which tests drive by hand.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/core/String.h"
#include "platform/display/TextFormat.h"
#include "platform/events/EventDispatcher.h"
#include "platform/system/NativeView.h"

namespace platform {

class TextInputView : public NativeView, public EventDispatcher {
  public:
    static constexpr const char16_t* SOFT_KEYBOARD_DEACTIVATE = u"softKeyboardDeactivate";
    // Key code of the soft keyboard's action key ("done", "next", "go" ...).
    static constexpr uint32_t ACTION_KEY = 16777230;

    using Factory = std::function<std::shared_ptr<TextInputView>()>;
    static std::shared_ptr<TextInputView> create();
    // An empty factory brings back the scripted view.
    static void setFactory(Factory factory);
    static bool hasFactory();

    ~TextInputView() override;

    // ---- content
    const String& text() const { return text_; }
    // Sends no "change".
    void setText(StringView text);
    // Caret and selection, in code units, clamped to the text.
    void selectRange(int anchorIndex, int activeIndex);
    int selectionAnchorIndex() const { return selAnchor_; }
    int selectionActiveIndex() const { return selActive_; }

    // ---- behaviour
    bool multiline() const { return multiline_; }
    void setMultiline(bool v);
    bool editable() const { return editable_; }
    void setEditable(bool v);
    bool displayAsPassword() const { return password_; }
    void setDisplayAsPassword(bool v);
    // The runtime's restriction syntax ("0-9.+\-", "^a-z"); empty allows everything.
    const String& restrict() const { return restrict_; }
    void setRestrict(StringView r);
    int maxChars() const { return maxChars_; }  // 0 = no limit
    void setMaxChars(int n);
    // "default", "number", "decimal", "phone", "email", "url", "contact", "punctuation".
    const String& softKeyboardType() const { return keyboardType_; }
    void setSoftKeyboardType(StringView type);
    // "default", "done", "go", "next", "search".
    const String& returnKeyLabel() const { return returnLabel_; }
    void setReturnKeyLabel(StringView label);
    bool autoCorrect() const { return autoCorrect_; }
    void setAutoCorrect(bool v);
    // "none", "word", "sentence", "all".
    const String& autoCapitalize() const { return autoCapitalize_; }
    void setAutoCapitalize(StringView v);

    // ---- look
    const String& fontFamily() const { return fontFamily_; }
    void setFontFamily(StringView family);
    double fontSize() const { return fontSize_; }  // device pixels
    void setFontSize(double size);
    uint32_t color() const { return color_; }  // 0xRRGGBB
    void setColor(uint32_t rgb);
    TextFormatAlign textAlign() const { return align_; }
    void setTextAlign(TextFormatAlign a);

    // ---- place
    // On the stage: in the host's overlay (shown when visible). Off the stage: nowhere.
    bool onStage() const { return onStage_; }
    void setOnStage(bool on);

    // ---- focus
    bool hasFocus() const { return focused_; }
    // Takes the keyboard focus (shown views only); "focusIn" follows.
    virtual void assignFocus();
    // Gives the focus back to the app; "focusOut" follows when the view had it.
    virtual void clearFocus();
    // The view that holds the keyboard focus, if any.
    static TextInputView* focused();
    // A key the host delivered while this view has the focus: true when the view edits with
    // it, and the key then goes no further (the application never hears it). Key-down edits,
    // key-up only answers.
    virtual bool hostKey(const String& type, uint32_t keyCode, uint32_t charCode);

    // Whether the restriction lets a character through.
    static bool allows(StringView restriction, char16_t c);
    // What typing `typed` into a text of currentLength units leaves to insert: restricted
    // characters dropped, cut to the length limit.
    static String admit(StringView typed, StringView restriction, int maxChars, int currentLength);

  protected:
    TextInputView() = default;

    enum class Property {
        Text,
        Selection,
        Multiline,
        Editable,
        Password,
        Restrict,
        MaxChars,
        KeyboardType,
        ReturnLabel,
        AutoCorrect,
        AutoCapitalize,
        Font,
        Color,
        Align
    };
    // The implementation brings its widget up to date.
    virtual void apply(Property) {}

    // From the implementation, when the user acted. Each updates the state, then notifies.
    void userEdited(StringView text);
    void focusChanged(bool focused);
    void keyReleased(uint32_t keyCode, uint32_t charCode = 0);
    void softKeyboardClosed();

    // Only on the stage does the host see the view.
    void changed() override;

  private:
    String text_;
    int selAnchor_ = 0, selActive_ = 0;
    bool multiline_ = false, editable_ = true, password_ = false, autoCorrect_ = true;
    String restrict_;
    int maxChars_ = 0;
    String keyboardType_ = u"default", returnLabel_ = u"default", autoCapitalize_ = u"none";
    String fontFamily_;
    double fontSize_ = 12;
    uint32_t color_ = 0;
    TextFormatAlign align_ = TextFormatAlign::Left;
    bool onStage_ = false;
    bool focused_ = false;
};

// The headless view: it shows nothing and records what it is set to; tests play the user.
class ScriptedTextInputView : public TextInputView {
  public:
    ScriptedTextInputView() = default;
    static std::shared_ptr<ScriptedTextInputView> make() { return std::make_shared<ScriptedTextInputView>(); }

    // The views made through create() while no factory was set, oldest first (weak: a view
    // its owner dropped is gone).
    static std::vector<std::shared_ptr<ScriptedTextInputView>> made();
    static std::shared_ptr<ScriptedTextInputView> last();
    static void forgetMade();

    // The user types at the caret (replacing the selection), as the runtime filters typing:
    // only into a shown, focused, editable view, restriction and length limit applied. Sends
    // "change" when something was inserted; returns what was.
    String type(StringView chars);
    // Deletes the selection, or the character before the caret.
    bool backspace();
    // The user replaces the whole text (paste over everything), filtered the same way.
    bool replaceAll(StringView text);
    // A key released in the view; Enter in a multi-line view first types a line break.
    void pressKey(uint32_t keyCode);
    // The user taps elsewhere, or the on-screen keyboard is closed.
    void blur();
    void closeSoftKeyboard();

    // The host shows the view: on the stage, visible, with a viewport.
    bool shown() const { return onStage() && visible() && !viewport().isEmpty(); }

    // Backspace and typed characters edit the focused view as a native text box does.
    bool hostKey(const String& type, uint32_t keyCode, uint32_t charCode) override;
};

}  // namespace platform
