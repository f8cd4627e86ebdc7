#pragma once
// What need not be drawn because drawings still to come hide it: the largest device rectangles
// (whole pixels) that they paint opaquely, and the last drawing that hides the whole target.
#include <vector>

#include "platform/display/DisplayObject.h"
#include "platform/display/Geometry.h"

namespace platform {
class Stage;
}

namespace platform::render {

class DrawingCache;

struct Occluders {
    static constexpr int kMax = 6;
    Rect box[kMax];
    int n = 0;
    void add(const Rect& r);
};

// How much of `device` (within `clip`) the occluders hide: 1 all of it, 0 too little to
// matter, 2 much of it, and then `cr` is saved and clipped to what shows (restore it after).
int clipOutHidden(cairo_t* cr, const Occluders& hide, const Rect& clip, const Rect& device);

// Adds what the subtree, drawn as it stands under `parentM`, paints opaquely (two levels down).
void gatherOccluders(DrawingCache& drawings, const DisplayObject& o, const Matrix& parentM, int depth,
                     Occluders& out);

// The stage down to the last drawing that hides the whole target of w x h device pixels (empty
// when none does): nothing drawn before that drawing shows.
void findCover(DrawingCache& drawings, const Stage& stage, const Matrix& base, int w, int h,
               std::vector<const DisplayObject*>& cover);
// The device pixels that the first drawing of the frame covers wholly and opaquely, when it is
// a solid rectangle (a page background): what lies under them never shows.
Rect firstCover(const Stage& stage, const Matrix& base);

}  // namespace platform::render
