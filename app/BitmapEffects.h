#pragma once
// Operations on bitmaps: grey scale, resizing into a frame, blur, rotation by any angle, and
// JPEG, PNG and Base64 encoding. Safe to call from worker threads: the only state is the
// canvas colour, read atomically.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/core/Bytes.h"
#include "platform/core/String.h"
#include "platform/display/BitmapData.h"

class BitmapEffects {
  public:
    // ARGB fill of every canvas changeSize makes (initially transparent black).
    static inline std::atomic<uint32_t> backGroundColor{0};

    // Grey in place; returns the same bitmap.
    static std::shared_ptr<platform::BitmapData> setGrayScale(std::shared_ptr<platform::BitmapData> obj,
                                                              double RedPercent = 1, double GreenPercent = 1,
                                                              double BluePercent = 1);
    // A resized copy. keepAllImageInFrame fits the whole picture inside the frame, otherwise
    // the picture covers the frame and what overflows is cut off.
    static std::shared_ptr<platform::BitmapData> changeSize(const platform::BitmapData& bitmap,
                                                            double newWidth, double newHeight,
                                                            bool keepRatio = true,
                                                            bool keepAllImageInFrame = false,
                                                            bool changePhotoDymention = true);
    // Box blur in place, `quality` passes (1 fast, 3 close to a Gaussian).
    static void blur(platform::BitmapData& bitmap, double blurLevel = 4, int quality = 1);
    // Empty bytes (and a log line) when the encoder fails.
    static platform::Bytes createJPG(const platform::BitmapData& bitmap, int quality = 100);
    static platform::Bytes createPNG(const platform::BitmapData& bitmap);
    // Rotated copy in its bounding box; the angle is in degrees.
    static std::shared_ptr<platform::BitmapData> rotateBitmapData(const platform::BitmapData& bitmap,
                                                                  double rad = 90);
    static platform::String createBase64(const platform::BitmapData& bitmap, int32_t quality = 100);
};
