#pragma once
// Pixels as 32-bit premultiplied ARGB (the layout Cairo's image surfaces use), rows packed.
// Drawing a display object into a bitmap lives in platform/render (drawInto).
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display/DisplayObject.h"

namespace platform {

class BitmapData {
  public:
    // fill is unpremultiplied 0xAARRGGBB; an opaque bitmap ignores the alpha of what is drawn.
    BitmapData(int width, int height, bool transparent = true, uint32_t fill = 0xFFFFFFFF);
    BitmapData(const BitmapData& o)
        : width_(o.width_), height_(o.height_), transparent_(o.transparent_), pixels_(o.pixels_) {}
    BitmapData& operator=(const BitmapData&) = delete;
    // Larger bitmaps are refused (ArgumentError).
    static constexpr int kMaxSide = 32767;
    static constexpr long long kMaxPixels = 64LL * 1024 * 1024;
    static std::shared_ptr<BitmapData> create(int w, int h, bool transparent = true,
                                              uint32_t fill = 0xFFFFFFFF) {
        return std::make_shared<BitmapData>(w, h, transparent, fill);
    }

    int width() const { return width_; }
    int height() const { return height_; }
    bool transparent() const { return transparent_; }
    Rect rect() const { return {0, 0, double(width_), double(height_)}; }

    uint32_t getPixel(int x, int y) const;    // 0xRRGGBB (unpremultiplied)
    uint32_t getPixel32(int x, int y) const;  // 0xAARRGGBB (unpremultiplied); 0 outside
    void setPixel32(int x, int y, uint32_t argb);
    void setPixel(int x, int y, uint32_t rgb);
    void fillRect(const Rect& r, uint32_t argb);
    std::shared_ptr<BitmapData> clone() const;
    void dispose();

    // Raw premultiplied pixels, stride = width * 4 bytes. Asking for writable pixels counts
    // as a change of what they show; a writer that keeps the pointer past the frame calls
    // displayChanged() after later writes.
    uint32_t* data() {
        changed();
        return pixels_.data();
    }
    // Some Bitmap shows these pixels. Writes to pixels that none shows change nothing on the
    // screen: a picture drawn before it is shown moves no display counter (showing it does).
    bool shown() const { return shownBy_.load(std::memory_order_acquire) > 0; }
    // The display counters move when shown pixels change.
    void changed() const {
        if (shown()) displayChanged();
    }
    const uint32_t* data() const { return pixels_.data(); }
    int stride() const { return width_ * 4; }

  private:
    friend class Bitmap;
    int width_, height_;
    bool transparent_;
    std::vector<uint32_t> pixels_;
    std::atomic<int> shownBy_{0};  // Bitmaps holding these pixels
};

class Bitmap : public DisplayObject {
  public:
    explicit Bitmap(std::shared_ptr<BitmapData> data = nullptr, bool smoothing = false)
        : bitmapData(this, std::move(data)), smoothing(smoothing) {}
    static std::shared_ptr<Bitmap> create(std::shared_ptr<BitmapData> d = nullptr, bool smoothing = false) {
        return std::make_shared<Bitmap>(std::move(d), smoothing);
    }
    // Another bitmap is another extent.
    class DataField : public Watched<std::shared_ptr<BitmapData>> {
      public:
        DataField(const Bitmap* owner, std::shared_ptr<BitmapData> d) : Watched(std::move(d)), owner_(owner) {
            show(get().get(), 1);
        }
        ~DataField() { show(get().get(), -1); }
        DataField(const DataField&) = delete;
        DataField& operator=(const DataField& o) { return *this = o.get(); }
        DataField& operator=(std::shared_ptr<BitmapData> d) {
            BitmapData* was = get().get();
            if (setQuietly(std::move(d))) {
                show(was, -1);
                show(get().get(), 1);
                owner_->boundsChanged();
                owner_->lookChanged();
            }
            return *this;
        }

      private:
        static void show(BitmapData* d, int by) {
            if (d) d->shownBy_.fetch_add(by, std::memory_order_acq_rel);
        }
        const Bitmap* owner_;
    };
    DataField bitmapData;
    Watched<bool> smoothing;
    Rect contentBounds() const override;
    bool hitContent(double x, double y) const override { return contentBounds().contains(x, y); }
};

}  // namespace platform
