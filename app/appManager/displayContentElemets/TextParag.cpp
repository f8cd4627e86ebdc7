/*
 * Shows a paragraph in a text field that is found among its children or handed in. onConstructed
 * moves the children into an inner container, which can later be scrolled, and measures W and H.
 * setUp stores the options and calls layout, which removes the previous native input and scroller
 * before placing the text again. The size setters, and the font setters on request, go through the
 * same layout with the stored options, so onConstructed has to come first.
 */
#include "app/appManager/displayContentElemets/TextParag.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/FarsiInputCorrection.h"
#include "app/Obj.h"
#include "app/ScrollDX.h"
#include "app/TextPutter.h"
#include "app/UnicodeStatic.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"

namespace appManager::displayContentElemets {

using platform::Container;
using platform::DisplayObject;
using platform::Event;
using platform::String;
using platform::TextField;

TextParag::TextParag(double moreHight, std::shared_ptr<TextField> myText)
    : moreHight_(moreHight), givenField_(std::move(myText)) {}

std::shared_ptr<TextParag> TextParag::create(double moreHight, std::shared_ptr<TextField> myText) {
    // The object must be owned by a shared pointer before onConstructed builds its display tree,
    // which a constructor could not ensure.
    auto parag = std::make_shared<TextParag>(moreHight, std::move(myText));
    parag->onConstructed();
    return parag;
}

TextParag::~TextParag() = default;

void TextParag::onConstructed() {
    // A second run would wrap the container in another one and measure the box again.
    if (constructed_) return;
    constructed_ = true;
    // 1.
    if (!givenField_) {
        myTextTF = Obj::findThisClass<TextField>(this);
        if (myTextTF) myTextTF->setText(u"");
    } else {
        myTextTF = givenField_;
        addChild(myTextTF);
        myTextTF->setX(0);
        myTextTF->setY(0);
    }
    givenField_ = nullptr;
    if (!myTextTF)
        platform::warn("TextParag: the element \"" + platform::toUtf8(name()) + "\" holds no text field");

    // 2. The move into the inner container is not a removal for the children's own listeners
    // (an input editor or a scroller attached to the field).
    forScrollContainer = Container::create();
    // This is a copy of the list, because moving the children out changes the original during the
    // loop.
    const auto children = this->children();
    for (const auto& child : children) {
        // The very high priority runs these before ordinary listeners and stops them. Both are
        // taken off right after the move, so real removals are heard again.
        auto stop = [](Event& e) { e.stopImmediatePropagation(); };
        auto removed = child->addEventListener(Event::REMOVED, stop, false, 1000000);
        auto removedFromStage = child->addEventListener(Event::REMOVED_FROM_STAGE, stop, false, 1000000);
        forScrollContainer->addChild(child);
        child->removeEventListener(removed);
        child->removeEventListener(removedFromStage);
    }
    // 3.
    addChild(forScrollContainer);
    // 4.
    H = DisplayObject::height() + moreHight_;
    // The container is attached again by now, so both sides cover the children. The extra goes
    // into H only: content 80 high with a moreHight_ of 20 gives 100.
    W = DisplayObject::width();
    // 5.
    if (myTextTF) {
        // Kept as the fixed base for increase; a field without a size counts as 12.
        fontSize0 = platform::number::toInt32(myTextTF->defaultTextFormat().size.value_or(12));
        myTextTF->setMultiline(true);
    }
}

void TextParag::setUp(const String& myText_, bool isArabic_, bool align_, bool knownAsHTML_,
                      bool activateLinks_, bool useNativeText_, bool addScroller_, bool generateLinksForURLs_,
                      bool scrollEffect_, bool userBitmap_, bool VerticalAlign_, bool useCash_,
                      uint32_t captureResolution_, bool splitIfToLong_) {
    // Every option is kept because later size changes run layout without arguments.
    myText = myText_;
    isArabic = isArabic_;
    align = align_;
    knownAsHTML = knownAsHTML_;
    activateLinks = activateLinks_;
    useNativeText = useNativeText_;
    addScroller = addScroller_;
    generateLinksForURLs = generateLinksForURLs_;
    scrollEffect = scrollEffect_;
    userBitmap = userBitmap_;
    VerticalAlign = VerticalAlign_;
    useCash = useCash_;
    captureResolution = captureResolution_;
    splitIfToLong = splitIfToLong_;
    layout();
}

void TextParag::layout() {
    // 1.
    Event leaving(Event::REMOVED_FROM_STAGE, false);
    // The element has not left the stage. Its listeners for this event run at each layout, the
    // first one included, and must cope with that.
    dispatchEvent(leaving);
    // 2.
    if (nativeText) {
        nativeText->unLoad();
        nativeText = nullptr;
    }
    if (scrollMC) {
        // The position is reset before the scroller goes, so the next text does not start at the
        // old scroll offset.
        scrollMC->setPose(0, 0);
        scrollMC->unLoad();
        scrollMC = nullptr;
    }
    if (!myTextTF) return;
    // 3.
    if (useNativeText) {
        // Native input returns before the placement below, so alignment, links, splitting and
        // scrolling have no effect in this mode.
        myTextTF->setText(UnicodeStatic::KaafYe(myText));
        platform::trace(u"myTextTF.text : " + myTextTF->text());
        nativeText = FarsiInputCorrection::setUp(myTextTF, String(u"default"), true, true, false, true, false,
                                                 true, String(u"default"), nullptr, std::nullopt);
        platform::trace("Farsi input created for this text to make it native");
        return;
    }
    // 4.
    const double verticalHeight = VerticalAlign ? H : 0;
    // Active links switch off the bitmap rendering, and a verticalHeight of 0 stands for no
    // vertical alignment.
    TextPutter::onTextArea(myTextTF, myText, isArabic, userBitmap && !activateLinks, useCash,
                           captureResolution, align, activateLinks, linkColor, generateLinksForURLs,
                           verticalHeight, splitIfToLong);
    // 5. Read at once: the metrics describe the most recent placement only.
    if (!splitIfToLong && addScroller && TextPutter::lastInfo_numLines > 1 &&
        TextPutter::lastInfo_realTextHeight > H) {
        scrollMC = std::make_shared<ScrollDX>(forScrollContainer, platform::Rect{0, 0, W, H},
                                              platform::Rect{0, 0, W, DisplayObject::height()}, false, false,
                                              scrollEffect);
    }
}

String TextParag::text() const {
    return myTextTF ? myTextTF->text() : String();
}

double TextParag::height() const {
    // With a scroller the visible window counts; otherwise only the text field does, not other
    // items in the container.
    if (scrollMC) return H;
    return myTextTF ? myTextTF->height() : 0;
}

void TextParag::setWidth(double value) {
    if (myTextTF) myTextTF->setWidth(value);
    W = value;
    layout();
}

void TextParag::setHeight(double value) {
    if (myTextTF) myTextTF->setHeight(value);
    // Taken as given: moreHight_ is added only to the height measured at construction.
    H = value;
    layout();
}

void TextParag::color(uint32_t colorNum) {
    if (myTextTF) myTextTF->setTextColor(colorNum);
}

void TextParag::increase(int32_t newFontSize, bool updateInterfaceInstantly) {
    // Counted from the original size, not the current one: from 20, two calls with 4 both give 24.
    // The sum is made in double so it cannot overflow, and it stops at 0.
    const double size = std::max(0.0, static_cast<double>(fontSize0) + newFontSize);
    const double old = myTextTF ? myTextTF->defaultTextFormat().size.value_or(0) : 0;
    platform::trace(u"Old text size : " + platform::number::toString(old));
    platform::trace(u"New text size : " + platform::number::toString(size));
    setFontSize(size, updateInterfaceInstantly);
}

void TextParag::changeFontSize(int32_t newFontSize, bool updateInterfaceInstantly) {
    setFontSize(newFontSize, updateInterfaceInstantly);
}

void TextParag::setFontSize(double size, bool updateInterfaceInstantly) {
    if (!myTextTF) return;
    platform::TextFormat format = myTextTF->defaultTextFormat();
    format.size = size;
    // The first call restyles the text already there, the second covers text set later; both are
    // needed when no layout follows.
    myTextTF->setTextFormat(format);
    myTextTF->setDefaultTextFormat(format);
    if (updateInterfaceInstantly) layout();
}

void TextParag::addChildToTop(const std::shared_ptr<DisplayObject>& addedItem) {
    if (!addedItem || !forScrollContainer) return;
    // An item 40 high moves a child from y 10 to 50, while the text field keeps its place. An item
    // already in the container is shifted too, so its own y is set to 0 only after the loop.
    const double shift = addedItem->height();
    for (const auto& child : forScrollContainer->children()) {
        if (child == myTextTF) continue;
        child->setY(child->y() + shift);
    }
    addedItem->setY(0);
}

}  // namespace appManager::displayContentElemets
