#pragma once
// The date widget of a pop-up form: year, month and day boxes in the Persian or the Gregorian
// calendar, typed with the number keyboard, with optional step buttons. A year below 1500 is
// read as Persian, from 1500 on as Gregorian, whatever the widget shows. Sends "change" after
// every change of a box and every step.
//
// Artwork (linked to popForm.PopFieldDate; frame 1 right to left, frame 2 left to right), all
// direct children: back_mc (one frame per colour), tag_txt (a clip holding the label field
// "tag_txt"), the boxes year_txt, month_txt, day_txt, and optionally the steps up_dat_mc,
// up_mon_mc, up_yea_mc, dw_dat_mc, dw_mon_mc, dw_yea_mc.
#include <memory>
#include <optional>

#include "app/FarsiInputCorrection.h"
#include "app/popForm/PopFieldInterface.h"
#include "platform/core/Date.h"
#include "platform/display/TextField.h"

namespace popForm {

class PopFieldDate : public PopFieldInterface {
  public:
    explicit PopFieldDate(std::optional<platform::String> tagName = std::nullopt,
                          std::optional<platform::Date> defaultDate = std::nullopt, bool isArabic = false,
                          unsigned languageFrame = 1, unsigned color = 1);
    ~PopFieldDate() override;
    void onConstructed() override;

    void setUp(std::optional<platform::String> tagName,
               std::optional<platform::Date> defaultDate = std::nullopt, bool isArabic = false,
               unsigned languageFrame = 1, unsigned color = 1,
               std::optional<platform::String> returnKey = platform::String(u"default"),
               std::function<void()> onTypedFunction = nullptr);
    // A date (milliseconds since 1970) shows it; anything else empties the form.
    void update(const platform::Value& data) override;
    void showDate(std::optional<platform::Date> date);
    std::optional<platform::Date> date() const;
    platform::Value data() override;
    platform::String title() const override { return myTitle.value_or(platform::String()); }
    void activateKeyBoard();
    void changeColor(unsigned colorFrame);

    std::shared_ptr<platform::TextField> tagTF, yearTF, monthTF, dayTF;
    std::optional<platform::String> myTitle;

    const std::shared_ptr<FarsiInputCorrection>& yearInput() const { return yearIn_; }
    const std::shared_ptr<FarsiInputCorrection>& monthInput() const { return monthIn_; }
    const std::shared_ptr<FarsiInputCorrection>& dayInput() const { return dayIn_; }

  private:
    void boxChanged();
    void stepDays(int by);
    void stepMonths(int by);
    void stepYears(int by);
    void afterStep(const platform::Date& d);

    bool isArabic_ = false;
    std::shared_ptr<FarsiInputCorrection> yearIn_, monthIn_, dayIn_;
    std::optional<platform::String> returnKey_;
    std::function<void()> onTyped_;
    bool typedAtOnce_ = false;  // the typed callback ran when the day's second digit came
    std::shared_ptr<platform::Clip> back_;
    bool listening_ = false, stepsWired_ = false;
    std::optional<platform::String> pendingTag_;
    std::optional<platform::Date> pendingDate_;
    unsigned pendingFrame_ = 1, pendingColor_ = 1;
};

}  // namespace popForm
