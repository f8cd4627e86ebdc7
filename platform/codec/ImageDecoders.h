#pragma once
// The per-format decoders and encoders behind Image.h.
#include "platform/codec/Image.h"

namespace platform::codec::detail {

using BitmapResult = std::expected<std::shared_ptr<BitmapData>, std::string>;

std::string tooLarge(uint64_t width, uint64_t height, uint64_t cap);
// Why an image of this size is not decoded (over the cap, or a side longer than a bitmap
// may be); nothing when it fits.
std::optional<std::string> refusedSize(uint64_t width, uint64_t height, const DecodeLimits& limits);

BitmapResult decodePng(std::span<const uint8_t> data, const DecodeLimits& limits);
BitmapResult decodeJpeg(std::span<const uint8_t> data, const DecodeLimits& limits);
BitmapResult decodeJpegReduced(std::span<const uint8_t> data, double atLeast, const DecodeLimits& limits);
std::expected<std::vector<AnimationFrame>, std::string> decodeGif(std::span<const uint8_t> data,
                                                                  const DecodeLimits& limits, bool firstOnly);
std::expected<ImageInfo, std::string> jpegInfo(std::span<const uint8_t> data);

std::expected<Bytes, std::string> writePng(const BitmapData& bitmap, bool fast);
std::expected<Bytes, std::string> writeJpeg(const BitmapData& bitmap, int quality);

}  // namespace platform::codec::detail
