#pragma once
// The labelled text widget of a pop-up form. One class serves a typed text (optionally a
// password or read-only), a tap field, a phone field whose value is cleaned into the
// international form, and an option field that cycles through texts on each tap. Typing goes
// through FarsiInputCorrection over the platform's native text-input view.
//
// Notices on the widget: "render" whenever the box's text changed, "change" when editing ended
// and when the option switched. The box's own notices stop at the box.
//
// Artwork (linked to popForm.PopField; frame 1 right to left, frame 2 left to right):
//   back_mc        any depth; background clip, one frame per colour
//   tag_txt        any depth; a clip holding the label text field, also named "tag_txt"
//   txt_txt        any depth; the text box
//   show_pass_mc   optional, direct child; press to see a password
//   increase_mc, decrease_mc   optional, any depth; number steps
//   clear_mc       optional, direct child; empties the box
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "app/FarsiInputCorrection.h"
#include "app/popForm/PopFieldInterface.h"
#include "platform/display/TextField.h"

namespace appManager::displayContentElemets {
class TextParag;
}

namespace popForm {

class PopField : public PopFieldInterface {
  public:
    static constexpr const char16_t* RENDER = u"render";
    // Border colour of every text box.
    static inline uint32_t borderColor = 0xD92C5C;

    PopField();
    ~PopField() override;

    void setUp(platform::String tagName, std::optional<platform::String> defaultText,
               std::optional<platform::String> KeyBordType = platform::String(u"default"),
               bool isPass = false, bool editable = true, bool isAraic = true, unsigned numLines = 1,
               unsigned color = 1, unsigned frame = 1, unsigned maxChar = 0,
               std::optional<std::vector<platform::String>> otherOptions = std::nullopt,
               bool deleteDefautlText = false, bool activateRadioSwitcher = false,
               std::optional<platform::String> returnKey = platform::String(u"default"),
               FarsiInputCorrection::DoneFunction onTypedFunction = {}, bool justShowNativeText = false,
               bool multiLineTag = false, bool justify = true);

    platform::String title() const override { return myTitle.value_or(platform::String()); }
    // The value; a phone field's passes the clean-up (its typed text when that fails).
    platform::Value data() override;
    void update(const platform::Value& value) override;
    platform::String text() const;
    void setText(std::optional<platform::String> value);
    void textWithoutChangeEvent(std::optional<platform::String> value);
    const std::shared_ptr<platform::TextField>& textField() const { return box_; }
    bool isPassword() const { return box_ && box_->displayAsPassword(); }
    void tagText(std::optional<platform::String> value);
    void changeColor(unsigned colorFrame);
    void colorChange(unsigned colorFrame) { changeColor(colorFrame); }
    void backgroundVisible(bool v);
    bool enabled() const { return mouseChildren; }
    void setEnabled(bool v);
    void activateKeyBoard();
    // The next option; whether the shown text was one of them.
    bool switchRadioButton(platform::Event* tap = nullptr);
    double fieldHeight() const override;
    // The whole widget answers taps (its children take none) and opens no keyboard.
    void makeTapTarget();

    bool phoneControl = false;
    // No minimum while NaN.
    double min = std::numeric_limits<double>::quiet_NaN();
    std::optional<platform::String> myTitle;
    std::optional<platform::String> lastTXT;
    bool isEditable = true;
    bool IsArabic = true;
    unsigned fieldNumLines = 1;
    std::optional<std::vector<platform::String>> radioButtonArray;
    bool activeRadioMode = false;
    std::shared_ptr<FarsiInputCorrection> nativeKeyBoard;
    std::shared_ptr<appManager::displayContentElemets::TextParag> parag;

  private:
    void boxChanged();
    void editingEnded();
    void step(platform::Event& e, int by);
    void editTapped(platform::Event& e);
    void sendBoxChange();
    void send(const char16_t* type);
    void drawLabel(const platform::String& tag);
    void growBackBy(double dh);

    std::shared_ptr<platform::TextField> box_;
    std::shared_ptr<platform::TextField> label_;
    std::shared_ptr<platform::DisplayObject> back_;
    std::shared_ptr<platform::DisplayObject> showPass_, increase_, decrease_, clear_;
    std::shared_ptr<platform::Clip> holder_;
    bool multiLineTag_ = false;
    bool enabled_ = true;
    bool set_ = false;
    platform::ListenerHandle editHandle_, radioHandle_, passUpHandle_;
};

}  // namespace popForm
