#pragma once
// A titled line of the artwork: one line of text, shaped, scaled down to fit its box (or cut
// with "..."), shown as a bitmap copy by default, and laid out again whenever its width or
// height is set. Its clip holds a single-line field, "text_txt" or else its first text field.
#include <cstdint>
#include <memory>

#include "platform/core/String.h"
#include "platform/display/Clip.h"
#include "platform/display/TextField.h"

namespace appManager::displayContentElemets {

class TitleText : public platform::Clip {
  public:
    // Grouping directions of setUp2.
    static constexpr const char16_t* LEFT = u"LEFT";
    static constexpr const char16_t* RIGHT = u"RIGHT";

    TitleText() = default;
    // Finds the field, makes it single-line and empties it.
    void onConstructed() override;

    std::shared_ptr<platform::TextField> myText;
    platform::String title;  // logical order, as last given to setUp
    bool arabicText = false;
    bool replaceWithBitmap = false;
    uint32_t resolution = 0;  // 0: the placement's default
    bool splitIfToLong = false;
    bool dynamicWidth = false;

    void setUp(const platform::String& title, bool arabicText = true, bool splitIfToLong = false,
               uint32_t resolution = 0, bool replaceWithBitmap = true, bool dynamicWidth = false);
    // The field's box changes and the stored title is laid out again.
    void setWidth(double value);
    void setHeight(double value) override;
    // What the field shows: for a shaped title its visual order, not the text given to setUp.
    platform::String text() const;
    void setText(const platform::String& value) { setUp(value); }
    // A title shown as a bitmap takes the colour at its next layout.
    void color(uint32_t colorNum);

    // Lays out a title cut into groups (1,234.5) without storing anything.
    void setUp2(const platform::String& title, bool arabicText = true, bool splitIfToLong = false,
                uint32_t resolution = 0, bool replaceWithBitmap = true, int32_t splitRange_p = 0,
                const platform::String& car_p = u",", const platform::String& direction_p = RIGHT,
                bool reverse_p = false);
    void setUpMultiline(const platform::String& content, bool arabicText = true, uint32_t resolution = 0);

    // The integer part cut into groups of splitRange characters, from its end (RIGHT) or its
    // start (LEFT), joined by car; the fraction follows its point.
    static platform::String group(platform::StringView title, int32_t splitRange, platform::StringView car,
                                  platform::StringView direction, bool reverse);

  private:
    void layout();
};

}  // namespace appManager::displayContentElemets
