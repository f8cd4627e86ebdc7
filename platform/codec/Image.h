#pragma once
// Image files <-> BitmapData (premultiplied ARGB). Decoders refuse images above a pixel
// count before allocating anything, since downloads and picked files are untrusted.
#include "platform/core/Bytes.h"
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/display/BitmapData.h"

namespace platform::codec {

using platform::Bytes;

enum class ImageFormat { Unknown, Png, Jpeg, Gif };

// By magic bytes, never by file name.
ImageFormat sniffImageFormat(std::span<const uint8_t> data);
const char* formatName(ImageFormat format);

inline constexpr uint64_t kDefaultMaxPixels = 40'000'000;

inline constexpr size_t kDefaultMaxFrames = 1000;

struct DecodeLimits {
    uint64_t maxPixels = kDefaultMaxPixels;       // width x height of one image
    uint64_t maxTotalPixels = kDefaultMaxPixels;  // all frames of an animation together
    // Frames of an animation kept; the rest of the file is not read. Every frame is a whole
    // canvas with its own bookkeeping, so a file of countless tiny frames is cut here.
    size_t maxFrames = kDefaultMaxFrames;
};

struct ImageInfo {
    ImageFormat format = ImageFormat::Unknown;
    int width = 0;
    int height = 0;
};

// Reads only the header.
std::expected<ImageInfo, std::string> readImageInfo(std::span<const uint8_t> data);

// The first (or only) frame.
std::expected<std::shared_ptr<BitmapData>, std::string> decodeImage(std::span<const uint8_t> data,
                                                                    const DecodeLimits& limits = {});

// The first frame at a reduced size where the format allows it while decoding (JPEG: by 1/2,
// 1/4 or 1/8), never below `atLeast` (0..1) of the full size on either side; other formats
// and atLeast >= 1 decode at full size. The pixel cap applies to the full size.
std::expected<std::shared_ptr<BitmapData>, std::string> decodeImageReduced(std::span<const uint8_t> data,
                                                                           double atLeast,
                                                                           const DecodeLimits& limits = {});

struct AnimationFrame {
    std::shared_ptr<BitmapData> bitmap;  // the whole canvas as shown for this frame
    int delayMs = 0;                     // as the file says (GIF: hundredths x 10); 0 when none
};

// Every frame of a GIF (up to limits.maxFrames, with a log line when there are more), composed
// with its disposal rules; other formats give one frame.
std::expected<std::vector<AnimationFrame>, std::string> decodeFrames(std::span<const uint8_t> data,
                                                                     const DecodeLimits& limits = {});

// fast: quicker, larger files (deflate level 1).
std::expected<Bytes, std::string> encodePng(const BitmapData& bitmap, bool fast = true);
// quality 1..100 (clamped). Alpha is dropped: colours are written unpremultiplied.
std::expected<Bytes, std::string> encodeJpeg(const BitmapData& bitmap, int quality = 100);

// The EXIF orientation tag (1..8) of a JPEG, or nullopt when it carries none.
std::optional<int> exifOrientation(std::span<const uint8_t> data);
// A copy turned so that an image tagged with `orientation` shows upright (1 or unknown: a copy).
std::shared_ptr<BitmapData> orientUpright(const BitmapData& bitmap, int orientation);

// Premultiplied <-> straight 0xAARRGGBB, as BitmapData stores and its getters report.
uint32_t premultiply(uint32_t argb);
uint32_t unpremultiply(uint32_t argb);

}  // namespace platform::codec
