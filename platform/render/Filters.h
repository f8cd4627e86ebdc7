#pragma once
// Pixel filters on premultiplied ARGB32 (Cairo's image layout). The renderer runs them on the
// offscreen image of a filtered object; the app's picture jobs run them on bitmaps.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/DisplayObject.h"

namespace platform {

// Box blur, `quality` passes (0 = none, at most 15), of blurX x blurY pixels times `scale`.
// Pixels beyond the edges count as transparent. `scratch` is reused between calls.
void blurPixels(uint32_t* pixels, int width, int height, int stridePixels, double blurX, double blurY,
                int quality, double scale, std::vector<uint32_t>& scratch);
// 4x5 colour matrix over unpremultiplied channels 0..255.
void colorMatrixPixels(uint32_t* pixels, int width, int height, int stridePixels,
                       const std::array<double, 20>& matrix);
// How far a filter reaches beyond the drawing it filters, in pixels (at `scale`).
double filterReach(const Filter& f, double scale);
void applyFilter(BitmapData& bitmap, const Filter& f, double scale = 1);

}  // namespace platform
