/*
 * Lays out titles in a text field found in the artwork's clip. setUp stores the text and its
 * options, and layout hands them to TextPutter::OnButton; setWidth and setHeight call layout again
 * after changing the field. setUp2 and setUpMultiline go to TextPutter directly, so a later resize
 * lays out the last text given to setUp, not theirs.
 */
#include "app/appManager/displayContentElemets/TitleText.h"

#include <algorithm>
#include <vector>

#include "app/Obj.h"
#include "app/TextPutter.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"

namespace appManager::displayContentElemets {

using platform::String;
using platform::StringView;
using platform::TextField;

void TitleText::onConstructed() {
    myText = Obj::get<TextField>(u"text_txt", this);
    // The name text_txt wins over the first field found. With neither, myText stays null, which
    // setWidth, setHeight, text and color test for.
    if (!myText) myText = Obj::findThisClass<TextField>(this);
    if (!myText) {
        platform::warn("TitleText: the clip \"" + platform::toUtf8(name()) + "\" holds no text field");
        return;
    }
    myText->setMultiline(false);
    myText->setText(u"");
}

void TitleText::setUp(const String& title_, bool arabicText_, bool splitIfToLong_, uint32_t resolution_,
                      bool replaceWithBitmap_, bool dynamicWidth_) {
    title = title_;
    arabicText = arabicText_;
    splitIfToLong = splitIfToLong_;
    resolution = resolution_;
    replaceWithBitmap = replaceWithBitmap_;
    dynamicWidth = dynamicWidth_;
    layout();
}

void TitleText::layout() {
    TextPutter::OnButton(myText, title, arabicText, replaceWithBitmap, true, false, resolution, splitIfToLong,
                         dynamicWidth);
}

void TitleText::setWidth(double value) {
    if (myText) myText->setWidth(value);
    layout();
}

void TitleText::setHeight(double value) {
    if (myText) myText->setHeight(value);
    layout();
}

String TitleText::text() const {
    return myText ? myText->text() : String();
}

void TitleText::color(uint32_t colorNum) {
    platform::trace(u"The color is : " + platform::number::toString(static_cast<double>(colorNum)));
    if (myText) myText->setTextColor(colorNum);
}

void TitleText::setUp2(const String& title_, bool arabicText_, bool splitIfToLong_, uint32_t resolution_,
                       bool replaceWithBitmap_, int32_t splitRange_p, const String& car_p,
                       const String& direction_p, bool reverse_p) {
    const String shown =
        splitRange_p > 0 ? group(title_, splitRange_p, car_p, direction_p, reverse_p) : title_;
    TextPutter::OnButton(myText, shown, arabicText_, replaceWithBitmap_, true, false, resolution_,
                         splitIfToLong_);
}

void TitleText::setUpMultiline(const String& content, bool arabicText_, uint32_t resolution_) {
    TextPutter::onTextArea(myText, content, arabicText_, true, false, resolution_);
}

// For "1234567.5" in threes, RIGHT collects 567, 234, 1 and turns them round to give 1,234,567.5;
// LEFT gives 123,456,7.5. The groups are views into title, so title must stay alive until out is
// built.
String TitleText::group(StringView title, int32_t splitRange, StringView car, StringView direction,
                        bool reverse) {
    const size_t point = title.find(u'.');
    const StringView whole = title.substr(0, point);
    // At least 1, since a step of 0 would keep both loops from ending.
    const size_t size = static_cast<size_t>(std::max(splitRange, 1));
    std::vector<StringView> groups;
    if (direction == LEFT) {
        for (size_t at = 0; at < whole.size(); at += size) groups.push_back(whole.substr(at, size));
    } else if (direction == RIGHT) {
        // Subtracting no more than what is left keeps the unsigned end from wrapping: with end 1
        // and size 3 it takes 1 and stops.
        for (size_t end = whole.size(); end > 0; end -= std::min(end, size)) {
            const size_t begin = end > size ? end - size : 0;
            groups.push_back(whole.substr(begin, end - begin));
        }
        std::reverse(groups.begin(), groups.end());
    } else {
        // Any other direction keeps the integer part whole.
        groups.push_back(whole);
    }
    // Turns round the order of the groups, not their characters: 1,234 becomes 234,1.
    if (reverse) std::reverse(groups.begin(), groups.end());
    String out;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (i) out += car;
        out += groups[i];
    }
    // A point with nothing after it is dropped, so "12." gives 12.
    if (point != StringView::npos && point + 1 < title.size()) {
        out += u'.';
        out += title.substr(point + 1);
    }
    return out;
}

}  // namespace appManager::displayContentElemets
