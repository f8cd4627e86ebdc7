#pragma once
// The time widget of a pop-up form: an hour box and a minute box, typed with the number
// keyboard. Its value is today at that time (hours 0-23, minutes 0-59). It sends no notices.
//
// Artwork (linked to popForm.PopFieldTime; frame 1 right to left, frame 2 left to right), all
// direct children: back_mc, tag_txt (a clip holding the label field "tag_txt"), houre_txt,
// minutes_txt.
#include <memory>
#include <optional>

#include "app/FarsiInputCorrection.h"
#include "app/popForm/PopFieldInterface.h"
#include "platform/core/Date.h"
#include "platform/display/TextField.h"

namespace popForm {

class PopFieldTime : public PopFieldInterface {
  public:
    explicit PopFieldTime(std::optional<platform::String> tagName = std::nullopt,
                          std::optional<platform::Date> defaultTime = std::nullopt, bool isArabic = false,
                          unsigned languageFrame = 1, unsigned color = 1);
    void onConstructed() override;

    void setUp(std::optional<platform::String> tagName,
               std::optional<platform::Date> defaultTime = std::nullopt, bool isArabic = false,
               unsigned languageFrame = 1, unsigned color = 1);
    std::optional<platform::Date> date() const;
    platform::Value data() override;
    platform::String title() const override { return myTitle.value_or(platform::String()); }
    void changeColor(unsigned colorFrame);

    std::shared_ptr<platform::TextField> tagTF, houreTF, minutesTF;
    std::optional<platform::String> myTitle;
    const std::shared_ptr<FarsiInputCorrection>& hourInput() const { return hourIn_; }
    const std::shared_ptr<FarsiInputCorrection>& minuteInput() const { return minuteIn_; }

  private:
    std::shared_ptr<FarsiInputCorrection> hourIn_, minuteIn_;
    std::shared_ptr<platform::Clip> back_;
    bool stopping_ = false;
    std::optional<platform::String> pendingTag_;
    std::optional<platform::Date> pendingDate_;
    bool pendingArabic_ = false;
    unsigned pendingFrame_ = 1, pendingColor_ = 1;
};

}  // namespace popForm
