#pragma once
// The body of the pop-up window: lays one PopMenuContent out as a column centred on x = 0
// (message, inner object, buttons), wraps it in a scroller when it is taller than its window,
// and reports a button tap as "buttonSelecte" (not bubbling), which the window turns into the
// pop-up's answer.
//
// Artwork of the body symbol (linked to popForm.PopMenuContenDisplay):
//   main_txt     required; the message text field (multiline); its placed height is the
//                message's minimum height
//   maxArea_mc   required; a clip whose placed width and height give the column's width and the
//                scroll window's height; it is redrawn as a transparent rectangle from
//                (-w/2, 0), so place it with its left edge at -w/2 and its top at 0
//   button_mc    optional; a popForm.PopButton sample whose class every button takes (removed)
//   a popForm.PopField placed as a direct child   optional; its class is the class of the
//                text, tap, phone and option widgets (removed)
// Form fields stand in form order under the inner object, each 10 units below the one before.
#include <memory>
#include <optional>
#include <vector>

#include "app/popForm/PopMenuContent.h"
#include "platform/display/Clip.h"
#include "platform/display/TextField.h"

class ScrollDX;

namespace popForm {

class PopButton;
class PopFieldInterface;
class PopMenuFields;

class PopMenuContenDisplay : public platform::Clip {
  public:
    static inline double ylist = 10;
    static inline double contolBtnY = 20;
    static inline bool showPopBackGroundAsDefault = false;

    PopMenuContenDisplay();
    ~PopMenuContenDisplay() override;
    void onConstructed() override;

    // Lays a content out; without one it only clears the body.
    void setUp(std::shared_ptr<PopMenuContent> content = nullptr, std::optional<bool> stripes = std::nullopt);
    static void addMoreHeight(double moreHeight);
    void localHeight(double H);
    void setY(double value);
    // The scroll window's top.
    double scrollTop() const { return scrollTop_; }
    // Writing the body's height sets the scroll window's height for the layouts from then on,
    // in place of the placed one and the extras; the body is not scaled. Reading the height
    // gives the displayed height as for any object.
    void setHeight(double value) override { absoluteHeight_ = value; }
    platform::Rect getRectArea() const;
    double contentWidth() const;
    double contentHeight() const;
    void updateScrollheight();
    // New values for the shown widgets, matched by tag.
    void update(const PopMenuFields& fields);
    std::vector<std::shared_ptr<PopFieldInterface>> getFields() const { return fields_; }
    // The first shown widget with that title; none without one.
    platform::Value getFieldValue(const platform::String& fieldTitle) const;

    const std::vector<std::shared_ptr<PopButton>>& buttons() const { return buttons_; }
    const std::shared_ptr<ScrollDX>& scroller() const { return scroller_; }
    const std::shared_ptr<platform::TextField>& messageField() const { return mainTxt_; }
    double height0() const { return height0_; }
    // The laid-out column (message, object, fields, buttons); the area clip, which only
    // measures the window, is not part of it.
    double columnHeight() const { return columnHeight_; }

    static void resetForTests();

  private:
    std::shared_ptr<PopButton> makeButton() const;
    std::shared_ptr<platform::DisplayObject> make(const platform::String& cls) const;
    double layFields(const PopMenuFields& form, double cursor, bool stripes);
    platform::Value fieldValues() const;
    void buttonTapped(PopButton& button);
    platform::Rect windowRect(double H) const;

    std::shared_ptr<platform::TextField> mainTxt_;
    std::shared_ptr<platform::DisplayObject> area_;
    double areaW_ = 0, areaH_ = 0;
    double minMessageHeight_ = 0;
    platform::String buttonClass_;
    platform::String fieldClass_;
    std::vector<std::shared_ptr<PopFieldInterface>> fields_;
    std::vector<std::shared_ptr<PopButton>> buttons_;  // one slot per entry; gaps hold none
    std::shared_ptr<platform::DisplayObject> inner_;
    std::shared_ptr<ScrollDX> scroller_;
    double scrollTop_ = 0;
    double localExtra_ = 0;
    std::optional<double> absoluteHeight_;
    double height0_ = 0;
    double columnHeight_ = 0;
    bool constructed_ = false;
};

}  // namespace popForm
