#pragma once
// The check box of a pop-up form: a label and a check mark that each tap turns on or off
// (then "change").
//
// Artwork (linked to popForm.PopFieldBoolean; frame 1 right to left, frame 2 left to right),
// all direct children: back_mc (one frame per colour), tag_txt (a clip holding the label
// field "tag_txt"), check_mc (the mark).
#include <memory>
#include <optional>

#include "app/popForm/PopFieldInterface.h"
#include "platform/display/TextField.h"

namespace popForm {

class PopFieldBoolean : public PopFieldInterface {
  public:
    explicit PopFieldBoolean(std::optional<platform::String> tagName = std::nullopt,
                             bool defaultState = false, bool isArabic = true, unsigned languageFrame = 1,
                             unsigned color = 1);
    void onConstructed() override;

    void setUp(std::optional<platform::String> tagName, bool defaultState = false, bool isArabic = true,
               unsigned languageFrame = 1, unsigned color = 1);
    // Loosely true shows the mark.
    void update(const platform::Value& data) override;
    platform::Value data() override { return platform::Value(checked()); }
    bool checked() const;
    // Sets the mark without a notice.
    void setData(bool v);
    platform::String title() const override { return myTitle.value_or(platform::String()); }
    void changeColor(unsigned colorFrame);

    std::optional<platform::String> myTitle;
    std::shared_ptr<platform::TextField> tagTF;

  private:
    bool isArabic_ = true;
    std::shared_ptr<platform::DisplayObject> check_;
    std::shared_ptr<platform::Clip> back_;
    std::optional<platform::String> pendingTag_;
    bool pendingState_ = false, pendingArabic_ = true;
    unsigned pendingFrame_ = 1, pendingColor_ = 1;
};

}  // namespace popForm
