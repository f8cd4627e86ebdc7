#pragma once
// Bitmap copies of display objects. A tall text area is covered by a column of strips, each
// at most 4000 pixels high, drawn at a chosen resolution and shown scaled down, so that what
// is seen is a picture of the text; three single snapshots serve other uses.
#include <memory>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/DisplayObject.h"

class CaptueBitmap {
  public:
    // Instance names of strips: this prefix, the area's instance name and the strip's index
    // counted from 1.
    static constexpr const char16_t* stripPrefix = u"addedImage_havetoremove_";
    static constexpr double maxStripPixels = 4000;

    // Covers the area with strips added on top of its container's children (each shows the
    // container's whole content within its rectangle, the container's mask set aside) and
    // hides the area. Returns the last strip; null, with a trace line, when the area has no
    // container or no size, or a strip cannot be allocated. Resolution is pixels per unit.
    static std::shared_ptr<platform::Bitmap> captureBigTextFields(
        const std::shared_ptr<platform::DisplayObject>& CapturableArea, double resolution = 1);
    // Removes the strips made for this area (and only those) and shows the area again.
    static void deleteCapturedBigText(platform::DisplayObject& displayedObject);
    // The area's strips from the top, as long as they exist.
    static std::vector<std::shared_ptr<platform::Bitmap>> stripsOf(const platform::DisplayObject& area);

    // Snapshot from the target's own origin, transparent; not added anywhere.
    static std::shared_ptr<platform::Bitmap> capture(const platform::DisplayObject& target,
                                                     double resolution = 1);
    // Snapshot of the target's area on the stage, opaque (black where nothing is drawn), placed
    // at that area's corner in the parent's coordinates.
    static std::shared_ptr<platform::Bitmap> capture2(const platform::DisplayObject& target,
                                                      double resolution = 1);
    // Snapshot without the target's rotation and own scale, transparent; moreWidth extra
    // pixels on both sides of the size.
    static std::shared_ptr<platform::Bitmap> capture3(platform::DisplayObject& target, double resolution = 1,
                                                      double moreWidth = 0);
};
