#pragma once
// An editor over one text field of the app. The field keeps the text in logical order and is
// where the app reads and writes it; the user types into the platform's native text-input
// view, opened exactly over the field. Meanwhile the field is hidden behind a display copy
// that shows the text shaped (or a lighter placeholder while it is empty). Typed text comes
// back into the field with Persian and Arabic-Indic digits made ASCII and Persian kaf and yeh
// made Arabic, announced by "change" (and "close" when editing ends).
//
// Native-only mode shows the text in the native view alone, read-only or editable, with no
// display copy (the paragraph element uses it read-only).
//
// Nothing typed into a password field, not even its key codes, reaches the debug log.
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/core/String.h"
#include "platform/display/TextField.h"
#include "platform/events/EventDispatcher.h"
#include "platform/system/TextInputView.h"
#include "platform/system/Timer.h"

class FarsiInputCorrection : public std::enable_shared_from_this<FarsiInputCorrection> {
  public:
    using FieldPtr = std::shared_ptr<platform::TextField>;

    // The done callback: with the field when it takes one argument, with none otherwise.
    class DoneFunction {
      public:
        DoneFunction() = default;
        DoneFunction(std::nullptr_t) {}
        template <class F>
        requires std::invocable<F&, FieldPtr> &&
            (!std::same_as<std::decay_t<F>, DoneFunction>)DoneFunction(F f)
            : withField_(std::move(f)) {}
        template <class F>
        requires(!std::invocable<F&, FieldPtr>) && std::invocable<F&> &&
            (!std::same_as<std::decay_t<F>, DoneFunction>)DoneFunction(F f) : plain_(std::move(f)) {}

        explicit operator bool() const { return withField_ || plain_; }
        bool takesField() const { return static_cast<bool>(withField_); }
        void operator()(const FieldPtr& field) const {
            if (withField_) {
                withField_(field);
            } else if (plain_) {
                plain_();
            }
        }

      private:
        std::function<void(FieldPtr)> withField_;
        std::function<void()> plain_;
    };

    // Sent on an attached field, it opens that field's editor.
    static constexpr const char16_t* FOCUS_IN = u"FOCUS_ON";

    // Editors attached afterwards do not follow their field on each frame.
    static inline bool betterPerformanc = false;
    // Editors made afterwards never shape their display copy.
    static inline bool preventConvertor = false;
    // A display copy whose text is Persian is shaped even by an editor made without shaping.
    static inline bool detectArabic = false;
    // Editors attached afterwards empty the clipboard whenever their native view gains focus.
    static inline bool clearClipBoardsBeforInsert = false;

    // Digits, point, plus and minus: the characters of the number, decimal and phone keyboards
    // when no restriction is given.
    static constexpr const char16_t* NUMBER_RESTRICTION = u"0-9.+\\-\u0660-\u0669\u06F0-\u06F9";

    // Makes an editor for the field and returns it. A keyboard type or return label given as
    // none becomes "default".
    static std::shared_ptr<FarsiInputCorrection> setUp(
        FieldPtr textField, std::optional<platform::String> softKeyFormat = platform::String(u"default"),
        bool convertArabic = true, bool correctingArabicNumbers = true, bool clearAfterClicked = false,
        bool justShowNativeText = false, bool editableNative = true, bool controllStageChangesTo = true,
        std::optional<platform::String> ReturnLable = platform::String(u"default"),
        DoneFunction onDoneFunction = {},
        std::optional<platform::String> restrictCharacterRange = std::nullopt);

    // The constructor's defaults: no keyboard type, live changes off, and a missing keyboard
    // type or return label stays missing.
    static std::shared_ptr<FarsiInputCorrection> create(
        FieldPtr textField, std::optional<platform::String> softKeyFormat, bool convertArabic = true,
        bool correctingArabicNumbers = true, bool clearAfterClicked = false, bool justShowNativeText = false,
        bool editableNative = true, bool controllStageChangesTo = false,
        std::optional<platform::String> ReturnLable = platform::String(u"default"),
        DoneFunction onDoneFunction = {},
        std::optional<platform::String> restrictCharacterRange = std::nullopt);

    // Sends a removed-from-stage notice on the field, which detaches its editor.
    static void clear(const FieldPtr& textField);

    ~FarsiInputCorrection();

    // True while the native view is open for typing.
    bool editing() const { return editing_; }
    // Opens the editor; nothing happens when it is already editing or not attached.
    void focuseOnStageText();
    // Ends editing as the keyboard's done key does, then refreshes the display copy.
    void closeKeyBoard();
    // Detaches the editor; text typed since the last write-back is not saved.
    void unLoad();
    void showPass();
    void hidePass();
    // Every text written from the native view into the field passes through here.
    static platform::String RemoveEnters(platform::StringView str) { return platform::String(str); }

    // ---- state, for owners and tests
    enum class State { Waiting, Idle, Editing, Detached };
    State state() const { return state_; }
    FieldPtr oldTextField() const { return field_.lock(); }
    const FieldPtr& newTextField() const { return copy_; }
    const std::shared_ptr<platform::TextInputView>& nativeView() const { return native_; }
    bool itsArabic() const { return itsArabic_; }
    bool onlyNativeText() const { return onlyNativeText_; }
    const platform::String& keyFormat() const { return keyFormat_; }
    const platform::String& returnLable() const { return returnLable_; }
    const platform::String& inputLableText() const { return inputLableText_; }
    // Every attached editor unloaded and the switches back to their defaults (tests).
    static void resetForTests();

    // Half-way from a colour to white.
    static uint32_t placeholderColor(uint32_t rgb);

    struct Token {
        explicit Token() = default;
    };
    FarsiInputCorrection(Token, FieldPtr textField, std::optional<platform::String> softKeyFormat,
                         bool convertArabic, bool correctingArabicNumbers, bool clearAfterClicked,
                         bool justShowNativeText, bool editableNative, bool controllStageChangesTo,
                         std::optional<platform::String> ReturnLable, DoneFunction onDoneFunction,
                         std::optional<platform::String> restrictCharacterRange);

  private:
    struct Hook {
        std::weak_ptr<platform::EventDispatcher> on;
        platform::ListenerHandle handle;
        void clear();
    };
    Hook listen(platform::EventDispatcher& on, const platform::String& type,
                std::function<void(FarsiInputCorrection&, platform::Event&)> fn, int priority = 0);

    void start();
    void attach();
    void makeDisplayCopy(platform::TextField& field, const platform::TextFormat& format);
    void makeNativeView(platform::TextField& field, const platform::TextFormat& format);
    void refresh();
    void liveCopy();
    void save();
    void doneKeyTest(platform::Event& e);
    void doneAction();
    void place();
    void onFieldChanged();
    bool passwordField() const;
    static platform::String forNative(platform::StringView text);
    static platform::String visualString(platform::StringView text);
    static platform::EventDispatcher& hideAllTexts();

    std::weak_ptr<platform::TextField> field_;
    FieldPtr copy_;
    std::shared_ptr<platform::TextInputView> native_;
    bool itsArabic_;
    platform::String keyFormat_;
    bool hasKeyFormat_;
    platform::String returnLable_;
    bool hasReturnLable_;
    bool editing_ = false;
    bool onlyNativeText_;
    bool correctNums_;
    bool clearInputText_;
    bool editableNativeText_;
    DoneFunction onDone_;
    bool listenToChangesAllTheTime_;
    platform::TimerId focusOutTimeOutId_ = 0;
    platform::String inputLableText_;
    std::optional<platform::String> restrict_;

    State state_ = State::Waiting;
    bool bornWaiting_ = false;
    bool ownChangeListenerOff_ = false;
    bool clearClipboardOnFocus_ = false;
    uint32_t textColor_ = 0;
    std::optional<platform::TextFormatAlign> align_;

    Hook arrival_;  // kept for an editor made while its field was off the stage
    Hook focusIn_, removeOld_, removedFromStage_, fieldChange_, frame_, hideOthers_, copyTap_;
    Hook nativeChange_, nativeFocusIn_, nativeFocusOut_, nativeKeyUp_, nativeKeyboard_;
};
