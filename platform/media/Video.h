#pragma once
// A video object in the display list: shows the frames of the stream attached to it, scaled to
// its box (width x height, 320 x 240 unless given) like a bitmap, smoothed when `smoothing`.
//
//   auto video = Video::create(640, 360);
//   video->smoothing = true;
//   video->attachNetStream(stream);   // nullptr detaches; the last frame stays until clear()
//   parent->addChild(video);
//
// Before a frame arrives it draws nothing. frameVersion() grows with every new frame shown
// (and with clear()), so whoever decides whether the stage must be drawn again sees the change.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display/DisplayObject.h"
#include "platform/media/VideoStream.h"

namespace platform {

class Video : public DisplayObject {
  public:
    explicit Video(int width = 320, int height = 240);
    static std::shared_ptr<Video> create(int width = 320, int height = 240) {
        return std::make_shared<Video>(width, height);
    }
    ~Video() override;

    void attachNetStream(const std::shared_ptr<VideoStream>& stream);
    const std::shared_ptr<VideoStream>& stream() const { return stream_; }
    // Drops the frame shown: the object draws nothing until the next frame.
    void clear();

    Watched<bool> smoothing = false;
    // Pixel size of the frame shown (0 before one).
    int videoWidth() const { return frame_.width; }
    int videoHeight() const { return frame_.height; }
    const VideoFrame& frame() const { return frame_; }
    uint64_t frameVersion() const { return version_; }

    Rect contentBounds() const override { return {0, 0, double(boxW_), double(boxH_)}; }
    bool hitContent(double x, double y) const override { return contentBounds().contains(x, y); }
    bool drawsItself() const override { return true; }
    void drawSelf(cairo_t* cr) const override;

  private:
    friend class VideoStream;
    void show(const VideoFrame& frame);
    bool drawPlanarInPlace(cairo_t* cr) const;
    const uint8_t* packedPixels() const;
    int boxW_, boxH_;
    std::shared_ptr<VideoStream> stream_;
    VideoFrame frame_;
    uint64_t version_ = 0;
    // A planar picture turned into pixels, for the draws that scale or rotate it.
    mutable std::vector<uint8_t> packed_;
    mutable uint64_t packedVersion_ = 0;
};

}  // namespace platform
