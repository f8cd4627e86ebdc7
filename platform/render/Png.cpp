/*
 * Saves bitmaps and rendered stages as PNG and loads PNG files into new bitmaps, with Cairo doing
 * the coding. writeStagePng renders and hands the result to writePng; failures are logged and
 * returned as false or a null pointer.
 */
#include <cairo.h>

#include <cstdio>
#include <filesystem>

#include "platform/core/Trace.h"
#include "platform/display/Stage.h"
#include "platform/render/Renderer.h"

namespace platform {

namespace {
// At four bytes a pixel this is 256 MiB of bitmap; 8192 x 8192 just passes the test in readPng.
constexpr long kMaxPngPixels = 64L * 1024 * 1024;
}

bool writePng(const BitmapData& bitmap, const std::string& path) {
    if (bitmap.width() <= 0 || bitmap.height() <= 0 || !bitmap.data()) {
        error("png: nothing to write to " + path);
        return false;
    }
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(bitmap.data())), CAIRO_FORMAT_ARGB32,
        bitmap.width(), bitmap.height(), bitmap.stride());
    // Written beside the target and renamed when complete, so a failed write leaves an existing
    // file at `path` as it was.
    std::string tmp = path + ".part";
    cairo_status_t st = cairo_surface_status(s);
    if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_write_to_png(s, tmp.c_str());
    cairo_surface_destroy(s);
    std::error_code ec;
    if (st != CAIRO_STATUS_SUCCESS) {
        std::filesystem::remove(tmp, ec);
        error("png: cannot write " + path + ": " + cairo_status_to_string(st));
        return false;
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        error("png: cannot write " + path + ": " + ec.message());
        return false;
    }
    return true;
}

bool writeStagePng(const Stage& stage, const std::string& path) {
    Renderer r;
    // render returns a reference to an image that r owns, so r must live until writePng is done.
    return writePng(r.render(stage), path);
}

std::shared_ptr<BitmapData> readPng(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        warn("png: cannot read " + path + ": " + cairo_status_to_string(cairo_surface_status(s)));
        cairo_surface_destroy(s);
        return nullptr;
    }
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    // Widened to long first, since w * h could overflow an int.
    if (w <= 0 || h <= 0 || long(w) * h > kMaxPngPixels) {
        warn("png: unusable size in " + path);
        cairo_surface_destroy(s);
        return nullptr;
    }
    auto out = BitmapData::create(w, h, true, 0);
    // Painting converts whatever format the file had to premultiplied ARGB32.
    cairo_surface_t* d = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(out->data()),
                                                             CAIRO_FORMAT_ARGB32, w, h, out->stride());
    cairo_t* cr = cairo_create(d);
    // SOURCE replaces the destination, alpha included, instead of blending with it.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Completes the drawing in out's memory before d is let go.
    cairo_surface_flush(d);
    cairo_surface_destroy(d);
    cairo_surface_destroy(s);
    return out;
}

}  // namespace platform
