#pragma once
// Writes visible text into text fields: one line fitted to its box (scaled down, or cut and
// ended with "..."), or a paragraph laid out line by line; either can be replaced by a bitmap
// copy drawn at a higher resolution and shown scaled down. Each layout leaves its
// measurements in the lastInfo_ fields, which describe the most recent call only.
#include <cstdint>
#include <limits>
#include <memory>

#include "platform/core/String.h"

namespace platform {
class Clip;
class TextField;
}  // namespace platform

class TextPutter {
  public:
    static inline uint32_t lastInfo_numLines = 0;
    static inline double lastInfo_textWidth = std::numeric_limits<double>::quiet_NaN();
    static inline double lastInfo_textHeidth = std::numeric_limits<double>::quiet_NaN();
    // Written by onTextArea only: first line's height times the lines that show.
    static inline double lastInfo_realTextHeight = std::numeric_limits<double>::quiet_NaN();
    // Used when a caller passes a resolution of 0 or less.
    static inline double defaultResolution = 2;
    // Instance name of a single-line snapshot in the field's container.
    static constexpr const char16_t* snapshotName = u"removeThis";

    // Keeps the clip and the first text field among its direct children.
    explicit TextPutter(std::shared_ptr<platform::Clip> target);
    std::shared_ptr<platform::Clip> target;
    std::shared_ptr<platform::TextField> txt;

    // One line into the field, fitted to the field's box; the field is moved to its
    // container's origin. Line breaks become blanks.
    static void OnButton(const std::shared_ptr<platform::TextField>& textField, platform::StringView text,
                         bool arabic = false, bool replaceWithBitmap = false, bool useCash = false,
                         bool arabicNumber = false, double captureResolution = 0,
                         bool splitTheExtraText = false, bool dynamicWidth = false);

    // A paragraph into a multi-line field, which then grows to its text (+ 20). Returns the
    // field's text width. With replaceWithBitmap, or a height to centre in, the field is
    // covered by bitmap strips.
    static double onTextArea(const std::shared_ptr<platform::TextField>& textField, platform::StringView text,
                             bool arabic = false, bool replaceWithBitmap = false, bool useCash = false,
                             double captureResolution = 0, bool align = true, bool convertSerevHTML = false,
                             int32_t linksColor = -1, bool generateLinksForURLs = false,
                             double VerticalAlign_verticalHeight = 0, bool splitIfToLong = false);

    // A word-wrapped paragraph, unjustified and uncached, grown to its text.
    static void OnBigField(const std::shared_ptr<platform::TextField>& textField, platform::StringView text,
                           bool arabic = false, bool captureBitmap = false, double captureResolution = 0);
    // A paragraph kept in the field's present height (what does not fit is clipped).
    static void onStaticArea(const std::shared_ptr<platform::TextField>& textField, platform::StringView text,
                             bool arabic = false, bool replaceWithBitmap = false, bool useCash = false,
                             double captureResolution = 0, bool justify = true);

  private:
    static void removeSnapshot(platform::TextField& field);
    static void snapshot(platform::TextField& field, double resolution);
    static void keepMetrics(const platform::TextField& field);
};
