#include "platform/media/Video.h"

#include <cairo.h>

#include <algorithm>

namespace platform {

Video::Video(int width, int height) : boxW_(std::max(0, width)), boxH_(std::max(0, height)) {}

Video::~Video() = default;

void Video::attachNetStream(const std::shared_ptr<VideoStream>& stream) {
    if (stream_ == stream) return;
    stream_ = stream;
    if (!stream) return;
    stream->video_ = std::static_pointer_cast<Video>(shared_from_this());
    // A stream that already shows a picture shows it here at once.
    if (!stream->currentFrame().empty()) show(stream->currentFrame());
}

void Video::clear() {
    frame_ = {};
    ++version_;
    displayChanged();
}

void Video::show(const VideoFrame& frame) {
    frame_ = frame;
    ++version_;
    displayChanged();  // may come from a decoding thread; the counter is atomic
}

void Video::drawSelf(cairo_t* cr) const {
    if (frame_.empty() || boxW_ <= 0 || boxH_ <= 0) return;
    // The frame's pixels are read in place: no copy per frame.
    cairo_surface_t* s =
        cairo_image_surface_create_for_data(const_cast<unsigned char*>(frame_.pixels), CAIRO_FORMAT_RGB24,
                                            frame_.width, frame_.height, frame_.stride);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return;
    }
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, boxW_, boxH_);
    cairo_clip(cr);
    cairo_scale(cr, double(boxW_) / frame_.width, double(boxH_) / frame_.height);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_t* p = cairo_get_source(cr);
    cairo_pattern_set_filter(p, smoothing ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(s);
}

}  // namespace platform
