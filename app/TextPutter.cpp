/*
 * Writes text into a live text field and, on request, swaps the field for a bitmap copy drawn at a
 * higher resolution. The layout calls clean up after an earlier call first, then set the text,
 * shaped when arabic is asked for, then size the field, and record its metrics before a capture is
 * made. The order matters, because a capture draws what stands in the container at that moment.
 * One-line, big and static fields share a named snapshot in the container, while onTextArea hands
 * its captures to CaptueBitmap. The metrics are static, so the next layout overwrites them.
 */
#include "app/TextPutter.h"

#include <cmath>

#include "app/CaptueBitmap.h"
#include "app/Obj.h"
#include "app/UnicodeStatic.h"
#include "app/com/dravixapp/StringFunctions.h"
#include "platform/core/Error.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Clip.h"
#include "platform/display/TextField.h"
#include "platform/render/Renderer.h"

using com::dravixapp::StringFunctions;
using platform::String;
using platform::StringView;
using platform::TextField;

namespace {

// Zero, negative, NaN and infinite resolutions fall back to the default, so the later division 1 /
// resolution stays finite.
double resolutionOr(double r) {
    return r > 0 && std::isfinite(r) ? r : TextPutter::defaultResolution;
}

// A bitmap that stands in for text gives its pixels back when it leaves the stage. It lets go
// of them first: pixels that nothing shows go without a change of what the stage shows.
void releaseWhenRemoved(platform::Bitmap& bitmap) {
    platform::Bitmap* b = &bitmap;  // the listener lives in the bitmap itself
    bitmap.addEventListener(platform::Event::REMOVED_FROM_STAGE, [b](platform::Event&) {
        if (auto pixels = b->bitmapData.get()) {
            b->bitmapData = nullptr;
            pixels->dispose();
        }
    });
}

bool containsAnyCase(StringView text, StringView word) {
    return platform::toLower(text).find(platform::toLower(word)) != String::npos;
}

}  // namespace

// txt is looked up through the member target, not through clip, which has been moved from by then;
// this relies on target being declared before txt. A null clip leaves both null.
TextPutter::TextPutter(std::shared_ptr<platform::Clip> clip)
    : target(std::move(clip)), txt(target ? Obj::findThisClass<TextField>(target.get()) : nullptr) {}

// The old bitmap is found by name in the field's container, so fields that share a container also
// share this one name. It has to go before a new capture, or it would be drawn into the new
// bitmap.
void TextPutter::removeSnapshot(TextField& field) {
    if (platform::Container* box = field.parent())
        if (auto old = box->getChildByName(snapshotName)) box->removeChild(old);
}

void TextPutter::keepMetrics(const TextField& field) {
    lastInfo_numLines = static_cast<uint32_t>(field.numLines());
    lastInfo_textWidth = field.textWidth();
    lastInfo_textHeidth = field.textHeight();
}

void TextPutter::snapshot(TextField& field, double resolution) {
    platform::Container* box = field.parent();
    if (!box) {
        platform::trace(u"TextPutter: " + field.name() + u" is in no container, shown without a bitmap");
        return;
    }
    std::shared_ptr<platform::BitmapData> data;
    try {
        // The bitmap reaches from the container's origin to the field's far corner, since the
        // drawing matrix scales but does not shift. A field at x 10 with width 100 and resolution
        // 2 needs 220 pixels across, shown again as 110 units by the inverse scale.
        data = platform::BitmapData::create(static_cast<int>((field.x() + field.width()) * resolution),
                                            static_cast<int>((field.y() + field.height()) * resolution), true,
                                            0);
    } catch (const platform::TextError&) {
        platform::trace(u"TextPutter: " + field.name() + u" is too large for a bitmap, shown as it is");
        return;
    }
    platform::drawInto(*data, *box, platform::Matrix{resolution, 0, 0, resolution, 0, 0}, 1, nullptr, true);
    auto bitmap = platform::Bitmap::create(std::move(data), true);
    bitmap->setScaleX(1 / resolution);
    bitmap->setScaleY(1 / resolution);
    bitmap->setName(snapshotName);
    releaseWhenRemoved(*bitmap);
    box->addChild(bitmap);
    // Hidden last: the field must be visible while the container is drawn, and the early returns
    // above leave the live text showing.
    field.setVisible(false);
}

void TextPutter::OnButton(const std::shared_ptr<TextField>& textField, StringView text, bool arabic,
                          bool replaceWithBitmap, bool useCash, bool arabicNumber, double captureResolution,
                          bool splitTheExtraText, bool dynamicWidth) {
    if (!textField) return;
    TextField& field = *textField;
    const double resolution = resolutionOr(captureResolution);
    const String line = platform::replaceAll(platform::replaceAll(text, u"\n", u" "), u"\r", u" ");

    field.setMultiline(false);
    field.setWordWrap(false);
    // A field scaled down by an earlier call gets its box back.
    const double box = field.width();
    field.setScaleX(1);
    field.setScaleY(1);
    field.setWidth(box);
    field.setX(0);
    field.setY(0);
    field.setVisible(true);
    removeSnapshot(field);

    // The text that a cut is counted on: logical, with Persian digits when asked and unshaped.
    const String logical = arabic || !arabicNumber ? line : UnicodeStatic::arabicNumber(line);
    field.setText(arabic ? UnicodeStatic::convert(line, useCash, arabicNumber) : logical);

    // Five units over the text width is just what the overflow test below allows, so a field
    // widened here is neither cut nor scaled.
    if (dynamicWidth) field.setWidth(field.textWidth() + 5);
    if (field.textWidth() > field.width() - 5) {
        if (splitTheExtraText) {
            // Estimates the fitting length from the average character width: a box of 100 for text
            // 200 wide with 20 characters gives 10. Wide letters can still overflow, so the
            // scaling below follows a cut too.
            const double share = field.textWidth() > 0 ? field.width() / field.textWidth() : 1;
            const int32_t fits =
                platform::number::toInt32(std::trunc(share * static_cast<double>(logical.size())));
            const String cut = StringFunctions::short_(logical, fits);
            field.setText(arabic ? UnicodeStatic::convert(cut, useCash, arabicNumber) : cut);
        }
        const double boxWidth = field.width(), boxHeight = field.height();
        // For a box of 100 by 20 and text 190 wide, the field becomes 200 wide, the scale 0.5, and
        // y (20 - 10) / 2 = 5, which centres the smaller line in the old box.
        field.setWidth(field.textWidth() + 10);
        const double scale = boxWidth / field.width();
        field.setScaleX(scale);
        field.setScaleY(scale);
        field.setX(0);
        field.setY((boxHeight - field.height()) / 2);
    }
    keepMetrics(field);
    if (replaceWithBitmap) snapshot(field, resolution);
}

double TextPutter::onTextArea(const std::shared_ptr<TextField>& textField, StringView text, bool arabic,
                              bool replaceWithBitmap, bool useCash, double captureResolution, bool align,
                              bool convertSerevHTML, int32_t linksColor, bool generateLinksForURLs,
                              double VerticalAlign_verticalHeight, bool splitIfToLong) {
    // Reset ahead of the null check, so a call without a field leaves 0 here while the other
    // metrics keep their earlier values.
    lastInfo_realTextHeight = 0;
    if (!textField) return 0;
    TextField& field = *textField;
    const double resolution = resolutionOr(captureResolution);
    String t(text);
    if (convertSerevHTML) {
        // Closing paragraphs become line breaks only where the field stays live.
        t = StringFunctions::htmlCorrect(t, linksColor, !replaceWithBitmap,
                                         field.defaultTextFormat().size.value_or(12));
    }
    // Runs after htmlCorrect, so the link markup added here is not rewritten by it.
    if (generateLinksForURLs) t = StringFunctions::generateLinks(t, linksColor);
    CaptueBitmap::deleteCapturedBigText(field);
    field.setVisible(true);

    if (arabic) {
        // Read before the markup is laid out and put back afterwards, unless the text has both
        // angle brackets and the word "color" in any case.
        const uint32_t color = field.textColor();
        UnicodeStatic::htmlText(field, t, useCash, true, align, splitIfToLong);
        // Only markup written with angle brackets keeps colours of its own.
        const bool tags = t.find(u'<') != String::npos && t.find(u'>') != String::npos;
        if (!(tags && containsAnyCase(t, u"color"))) field.setTextColor(color);
    } else {
        field.setText(t);
    }

    const String& shown = field.text();
    int breaks = 0;
    // Counts only the unbroken run of breaks at the end; empty lines inside the text still count
    // as height. Five lines of 18 with two trailing breaks give 54.
    for (size_t i = shown.size(); i-- > 0 && shown[i] == u'\r';) ++breaks;
    const double lineHeight = field.getLineMetrics(0).height;
    lastInfo_realTextHeight = lineHeight * (field.numLines() - breaks);
    keepMetrics(field);
    const double width = lastInfo_textWidth;

    field.setHeight(field.textHeight() + 20);
    // Centring needs the bitmap even when none was asked for, because it is the strip that moves,
    // not the field.
    if (replaceWithBitmap || VerticalAlign_verticalHeight != 0) {
        if (auto strip = CaptueBitmap::captureBigTextFields(textField, resolution)) {
            releaseWhenRemoved(*strip);
            if (VerticalAlign_verticalHeight != 0 && VerticalAlign_verticalHeight > lastInfo_realTextHeight) {
                platform::trace(u"• lastInfo_realTextHeight : " +
                                platform::number::toString(lastInfo_realTextHeight));
                platform::trace(u"• VerticalAlign_verticalHeight : " +
                                platform::number::toString(VerticalAlign_verticalHeight));
                // With a height of 100, text of 54 and a descent of 4, y is 23 - 2 = 21. Text as
                // tall as the height or taller is not moved.
                strip->setY((VerticalAlign_verticalHeight - lastInfo_realTextHeight) / 2 -
                            field.getLineMetrics(0).descent / 2);
            }
        }
    }
    return width;
}

void TextPutter::OnBigField(const std::shared_ptr<TextField>& textField, StringView text, bool arabic,
                            bool captureBitmap, double captureResolution) {
    if (!textField) return;
    TextField& field = *textField;
    const double resolution = resolutionOr(captureResolution);
    field.setMultiline(true);
    field.setWordWrap(true);
    field.setVisible(true);
    removeSnapshot(field);
    if (arabic) {
        UnicodeStatic::htmlText(field, text, false, true, false);
    } else {
        field.setText(text);
    }
    // Grown before the capture, because snapshot sizes its bitmap from the field's height.
    field.setHeight(field.textHeight() + 20);
    keepMetrics(field);
    if (captureBitmap) snapshot(field, resolution);
}

void TextPutter::onStaticArea(const std::shared_ptr<TextField>& textField, StringView text, bool arabic,
                              bool replaceWithBitmap, bool useCash, double captureResolution, bool justify) {
    if (!textField) return;
    TextField& field = *textField;
    const double resolution = resolutionOr(captureResolution);
    // Taken before the text is set and restored after it, so whatever the layout does to the
    // height, the metrics and the snapshot see the original box.
    const double height = field.height();
    field.setVisible(true);
    removeSnapshot(field);
    if (arabic) {
        UnicodeStatic::htmlText(field, text, useCash, true, justify);
    } else {
        field.setText(text);
    }
    field.setHeight(height);
    keepMetrics(field);
    if (replaceWithBitmap) snapshot(field, resolution);
}
