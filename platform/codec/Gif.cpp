/*
 * Decodes a GIF held in memory into full-canvas frames, using giflib's record-by-record reading.
 * Each image is drawn over a persistent canvas of straight ARGB, copied out as a premultiplied
 * bitmap, and then disposed of as its control block asks, which prepares the canvas for the next
 * image. A control extension comes before the image it describes, so its values are held in
 * between and reset afterwards. A fault after the first finished frame generally ends the decoding
 * with the frames read so far instead of an error.
 */
#include <algorithm>
#include <cstring>

#include <gif_lib.h>

#include "platform/codec/ImageDecoders.h"
#include "platform/core/Trace.h"

namespace platform::codec::detail {

namespace {

struct Source {
    std::span<const uint8_t> data;
    size_t pos = 0;
};

// Feeds giflib from the span. At the end of the data it returns fewer bytes than asked, which
// giflib treats as a read error. pos never passes the size, so the subtraction can't wrap.
int readFn(GifFileType* gif, GifByteType* buf, int len) {
    auto* src = static_cast<Source*>(gif->UserData);
    size_t n = std::min(size_t(len < 0 ? 0 : len), src->data.size() - src->pos);
    std::memcpy(buf, src->data.data() + src->pos, n);
    src->pos += n;
    return int(n);
}

struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int err = 0;
        if (gif) DGifCloseFile(gif, &err);
    }
};

std::string gifError(int code) {
    const char* s = GifErrorString(code);
    return std::string("GIF: ") + (s ? s : "read error");
}

}  // namespace

std::expected<std::vector<AnimationFrame>, std::string> decodeGif(std::span<const uint8_t> data,
                                                                  const DecodeLimits& limits,
                                                                  bool firstOnly) {
    Source src{data};
    int err = 0;
    GifFileType* gif = DGifOpen(&src, readFn, &err);
    if (!gif) return std::unexpected(gifError(err));
    // Closes the handle on every return below. It is declared after src, so it is destroyed while
    // the source is still alive.
    GifCloser closer{gif};

    int cw = gif->SWidth, ch = gif->SHeight;
    if (auto why = refusedSize(cw, ch, limits)) return std::unexpected(*why);

    std::vector<AnimationFrame> frames;
    std::vector<uint32_t> canvas;  // straight ARGB of what is shown
    std::vector<uint32_t> before;  // canvas before the current frame, for "restore previous"
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    // Each frame costs a whole canvas, however small its image. With a budget of 40,000,000 and a
    // 1000x1000 canvas, 40 frames fit and the 41st ends the decoding.
    uint64_t budget = limits.maxTotalPixels;
    std::vector<GifPixelType> line;

    // Moves the frames out, so a caller must return its result at once and not touch frames again.
    auto partial = [&](const std::string& why) -> std::expected<std::vector<AnimationFrame>, std::string> {
        if (frames.empty()) return std::unexpected(why);
        warn(why + "; keeping the " + std::to_string(frames.size()) + " frames read");
        return std::move(frames);
    };

    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return partial(gifError(gif->Error));
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return partial(gifError(gif->Error));
            // ext[0] is the length of the sub-block and its data starts at ext + 1; the control
            // block needs four bytes.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
                DGifExtensionToGCB(ext[0], ext + 1, &gcb);
            // The remaining sub-blocks have to be read through, or the next record would be looked
            // for in the middle of this extension.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return partial(gifError(gif->Error));
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;

        // Tested only when another image turns up, so a file with exactly the limit gives no
        // warning. A limit of 0 still yields one frame.
        if (frames.size() >= std::max<size_t>(limits.maxFrames, 1)) {
            warn("GIF: more than " + std::to_string(frames.size()) + " frames; playing the first " +
                 std::to_string(frames.size()));
            return frames;
        }
        if (DGifGetImageHeader(gif) == GIF_ERROR) return partial(gifError(gif->Error));
        const GifImageDesc& desc = gif->Image;
        const int fw = desc.Width, fh = desc.Height;
        // An image may be larger than the screen, so its own size is checked before the row
        // buffers are allocated.
        if (auto why = refusedSize(fw, fh, limits)) return partial(*why);
        if (canvas.empty()) {
            // A zero screen size: take the first frame's extent.
            if (cw == 0 || ch == 0) {
                // If either side is zero both are replaced: Left 5 and width 20 give a canvas 25
                // wide.
                cw = desc.Left + fw;
                ch = desc.Top + fh;
                if (auto why = refusedSize(cw, ch, limits)) return std::unexpected(*why);
            }
            if (cw == 0 || ch == 0) return std::unexpected(std::string("GIF: empty image"));
            canvas.assign(size_t(cw) * ch, 0);
        }
        if (uint64_t(cw) * ch > budget)
            return partial("GIF: frames above the pixel limit of " + std::to_string(limits.maxTotalPixels));
        budget -= uint64_t(cw) * ch;

        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        // Has to be saved before any pixel of this image is drawn.
        if (gcb.DisposalMode == DISPOSE_PREVIOUS) before = canvas;

        // Rows in file order; interlaced files send them in four passes.
        std::vector<int> rows;
        rows.reserve(size_t(fh));
        if (desc.Interlace) {
            static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            // For a height of 10 the passes give rows 0 8, then 4, then 2 6, then 1 3 5 7 9.
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < fh; y += step[pass]) rows.push_back(y);
        } else {
            for (int y = 0; y < fh; ++y) rows.push_back(y);
        }
        line.assign(size_t(std::max(fw, 1)), 0);
        for (int y : rows) {
            if (DGifGetLine(gif, line.data(), fw) == GIF_ERROR) return partial(gifError(gif->Error));
            int cy = desc.Top + y;
            // Skipped only after the row has been read, because the compressed rows must be
            // consumed in order even when they fall outside the canvas.
            if (cy < 0 || cy >= ch) continue;
            for (int x = 0; x < fw; ++x) {
                int cx = desc.Left + x;
                if (cx < 0 || cx >= cw) continue;
                int index = line[size_t(x)];
                // A transparent index leaves the earlier picture showing, whereas an index outside
                // the colour map, or a missing map, overwrites the pixel with a clear one.
                if (index == gcb.TransparentColor) continue;
                uint32_t argb = 0;
                if (map && index < map->ColorCount) {
                    const GifColorType& c = map->Colors[index];
                    argb = 0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
                }
                canvas[size_t(cy) * cw + cx] = argb;
            }
        }

        auto bitmap = BitmapData::create(cw, ch, true, 0);
        uint32_t* out = bitmap->data();
        for (size_t i = 0; i < canvas.size(); ++i) out[i] = premultiply(canvas[i]);
        frames.push_back({bitmap, gcb.DelayTime * 10});
        if (firstOnly) break;

        // Disposal runs after the bitmap was copied out, so it affects only what later frames are
        // drawn on. The background mode clears the image's rectangle, clipped to the canvas, to
        // transparent and not to a colour from the file.
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = std::max(0, int(desc.Top)); y < std::min(ch, desc.Top + fh); ++y)
                for (int x = std::max(0, int(desc.Left)); x < std::min(cw, desc.Left + fw); ++x)
                    canvas[size_t(y) * cw + x] = 0;
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS && !before.empty()) {
            canvas.swap(before);
        }
        // Without this, an image that has no control extension would inherit the previous delay,
        // transparency and disposal.
        gcb = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    if (frames.empty()) return std::unexpected(std::string("GIF: no image"));
    return frames;
}

}  // namespace platform::codec::detail
