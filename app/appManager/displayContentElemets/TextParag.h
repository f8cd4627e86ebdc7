#pragma once
// A paragraph element: multi-line text shaped and justified into its field, shown as bitmap
// strips by default, that scrolls by touch (ScrollDX) when it is taller than its box. It can
// instead show its text unshaped and read-only in the native text-input view. Placed in the
// artwork around a text field, or made at run time around an existing field (create).
#include <cstdint>
#include <memory>

#include "platform/core/String.h"
#include "platform/display/Clip.h"
#include "platform/display/Container.h"
#include "platform/display/TextField.h"

class ScrollDX;
class FarsiInputCorrection;

namespace appManager::displayContentElemets {

class TextParag : public platform::Clip {
  public:
    // Link colour of every paragraph as 0xRRGGBB; -1 for none.
    static inline int32_t linkColor = -1;

    explicit TextParag(double moreHight = 0, std::shared_ptr<platform::TextField> myText = nullptr);
    // A paragraph around a field of the caller's (or, without one, around its own children).
    static std::shared_ptr<TextParag> create(double moreHight = 0,
                                             std::shared_ptr<platform::TextField> myText = nullptr);
    ~TextParag() override;
    void onConstructed() override;

    std::shared_ptr<platform::TextField> myTextTF;
    // Holds the field, its strips and every other child; the scroller moves it.
    std::shared_ptr<platform::Container> forScrollContainer;
    double H = 0, W = 0;  // the box
    std::shared_ptr<ScrollDX> scrollMC;
    std::shared_ptr<FarsiInputCorrection> nativeText;
    int32_t fontSize0 = 0;
    platform::String myText;
    bool isArabic = false, align = false, knownAsHTML = false, activateLinks = false, useNativeText = false,
         addScroller = false, generateLinksForURLs = false, scrollEffect = false, userBitmap = false,
         VerticalAlign = false, useCash = false, splitIfToLong = false;
    uint32_t captureResolution = 0;

    void setUp(const platform::String& myText, bool isArabic = true, bool align = true,
               bool knownAsHTML = false, bool activateLinks = false, bool useNativeText = false,
               bool addScroller = true, bool generateLinksForURLs = false, bool scrollEffect = true,
               bool userBitmap = true, bool VerticalAlign = false, bool useCash = false,
               uint32_t captureResolution = 0, bool splitIfToLong = false);

    platform::String text() const;
    // The box height while the paragraph scrolls, else the field's height.
    double height() const;
    double width() const { return W; }
    void setWidth(double value);
    void setHeight(double value) override;
    const std::shared_ptr<platform::TextField>& getTextField() const { return myTextTF; }
    // Shown at the next layout when the paragraph is a bitmap.
    void color(uint32_t colorNum);
    // Size = fontSize0 + newFontSize, never below 0.
    void increase(int32_t newFontSize, bool updateInterfaceInstantly = false);
    void changeFontSize(int32_t newFontSize, bool updateInterfaceInstantly = false);
    // Moves every child of the inner container but the field down by the item's height.
    void addChildToTop(const std::shared_ptr<platform::DisplayObject>& addedItem);

  private:
    void layout();
    void setFontSize(double size, bool updateInterfaceInstantly);

    double moreHight_;
    std::shared_ptr<platform::TextField> givenField_;
    bool constructed_ = false;
};

}  // namespace appManager::displayContentElemets
