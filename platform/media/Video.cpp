#include "platform/media/Video.h"

#include <cairo.h>
#include <libyuv/convert_argb.h>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

const libyuv::YuvConstants* constantsOf(VideoFrame::Matrix m) {
    switch (m) {
        case VideoFrame::Matrix::Bt709: return &libyuv::kYuvH709Constants;
        case VideoFrame::Matrix::Bt2020: return &libyuv::kYuv2020Constants;
        case VideoFrame::Matrix::FullRange601: return &libyuv::kYuvJPEGConstants;
        case VideoFrame::Matrix::Bt601: break;
    }
    return &libyuv::kYuvI601Constants;
}

// Turns a part of a planar picture (from an even column and row) into 32-bit pixels, opaque.
void toPixels(const VideoFrame& f, int x, int y, int w, int h, uint8_t* out, int outStride) {
    libyuv::I420ToARGBMatrix(f.pixels + ptrdiff_t(y) * f.stride + x, f.stride,
                             f.u + ptrdiff_t(y / 2) * f.strideU + x / 2, f.strideU,
                             f.v + ptrdiff_t(y / 2) * f.strideV + x / 2, f.strideV, out, outStride,
                             constantsOf(f.matrix), w, h);
}

bool whole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

}  // namespace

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

const uint8_t* Video::packedPixels() const {
    if (packedVersion_ != version_ || packed_.empty()) {
        packed_.resize(size_t(frame_.width) * frame_.height * 4);
        toPixels(frame_, 0, 0, frame_.width, frame_.height, packed_.data(), frame_.width * 4);
        packedVersion_ = version_;
    }
    return packed_.data();
}

// A planar picture drawn at its own size, unrotated, on whole pixels, over what lies below: its
// pixels are written straight into the surface being drawn, with no picture in between.
bool Video::drawPlanarInPlace(cairo_t* cr) const {
    cairo_operator_t op = cairo_get_operator(cr);
    if (op != CAIRO_OPERATOR_OVER && op != CAIRO_OPERATOR_SOURCE) return false;
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    cairo_format_t format = cairo_image_surface_get_format(target);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    double scaleX = 0, scaleY = 0, offX = 0, offY = 0;
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    cairo_surface_get_device_offset(target, &offX, &offY);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const double sx = m.xx * boxW_ / frame_.width, sy = m.yy * boxH_ / frame_.height;
    if (scaleX != 1 || scaleY != 1 || m.xy != 0 || m.yx != 0 || std::abs(sx - 1) > 1e-9 ||
        std::abs(sy - 1) > 1e-9)
        return false;
    const double left = m.x0 + offX, top = m.y0 + offY;
    if (!whole(left) || !whole(top)) return false;

    // Where it may draw: the clip, which must be one rectangle on whole pixels.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, boxW_, boxH_);
    cairo_clip(cr);
    cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr);
    cairo_restore(cr);
    bool fits = clips->status == CAIRO_STATUS_SUCCESS && clips->num_rectangles <= 1;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (fits && clips->num_rectangles == 1) {
        const cairo_rectangle_t& r = clips->rectangles[0];
        x0 = m.xx * r.x + m.x0 + offX;
        y0 = m.yy * r.y + m.y0 + offY;
        x1 = x0 + m.xx * r.width;
        y1 = y0 + m.yy * r.height;
        fits = whole(x0) && whole(y0) && whole(x1) && whole(y1);
    }
    cairo_rectangle_list_destroy(clips);
    if (!fits) return false;
    const int surfW = cairo_image_surface_get_width(target), surfH = cairo_image_surface_get_height(target);
    const int l = int(std::round(left)), t = int(std::round(top));
    const int px0 = std::max({int(std::round(x0)), 0, l}), py0 = std::max({int(std::round(y0)), 0, t});
    const int px1 = std::min({int(std::round(x1)), surfW, l + frame_.width});
    const int py1 = std::min({int(std::round(y1)), surfH, t + frame_.height});
    if (px1 <= px0 || py1 <= py0) return true;  // nothing of it shows
    // Chroma samples cover two pixels each way: a part must start on an even pixel of the picture.
    if ((px0 - l) % 2 || (py0 - t) % 2) return false;
    cairo_surface_flush(target);
    uint8_t* data = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    if (!data) return false;
    toPixels(frame_, px0 - l, py0 - t, px1 - px0, py1 - py0, data + ptrdiff_t(py0) * stride + ptrdiff_t(px0) * 4,
             stride);
    cairo_surface_mark_dirty(target);
    return true;
}

void Video::drawSelf(cairo_t* cr) const {
    if (frame_.empty() || boxW_ <= 0 || boxH_ <= 0) return;
    if (frame_.planar() && drawPlanarInPlace(cr)) return;
    // The frame's pixels are read in place: no copy per frame.
    const uint8_t* pixels = frame_.planar() ? packedPixels() : frame_.pixels;
    const int stride = frame_.planar() ? frame_.width * 4 : frame_.stride;
    cairo_surface_t* s = cairo_image_surface_create_for_data(const_cast<unsigned char*>(pixels), CAIRO_FORMAT_RGB24,
                                                             frame_.width, frame_.height, stride);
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
