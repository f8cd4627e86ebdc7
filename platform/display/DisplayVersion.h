#pragma once
// One counter for "what any stage shows may have changed". Every change that can alter a
// drawing bumps it: the display objects' own setters, child list changes, Graphics commands,
// BitmapData writes, text field content and looks, the stage's colour. (The renderer compares
// the stage's surface size and scale mode itself.)
// A host presents a new frame only when the counter moved since the frame it last drew, so a
// still screen costs no drawing at all.
//
// New display objects whose look changes outside those setters (a video frame arriving, a
// drawsItself() object whose state moved, pixels written through a pointer kept from an
// earlier BitmapData::data() call) call displayChanged() when it happens. A missed call shows
// as a screen that stops updating; an extra call costs one frame.
#include <atomic>
#include <cstdint>
#include <utility>

namespace platform {

namespace detail {
inline std::atomic<uint64_t> displayVersion{1};
// Changes not known to belong to one display object (a bitmap's pixels, a video frame, a font):
// pixels a renderer keeps of a subtree are good only while this stands still.
inline std::atomic<uint64_t> looseChanges{1};
// A change that an object has already marked on itself and its ancestors.
inline void objectChanged() { displayVersion.fetch_add(1, std::memory_order_acq_rel); }
}  // namespace detail

inline uint64_t displayVersion() { return detail::displayVersion.load(std::memory_order_acquire); }
inline uint64_t looseChangesVersion() { return detail::looseChanges.load(std::memory_order_acquire); }
// Safe from any thread (decoders and workers fill bitmaps).
inline void displayChanged() {
    detail::looseChanges.fetch_add(1, std::memory_order_acq_rel);
    detail::displayVersion.fetch_add(1, std::memory_order_acq_rel);
}

// A public field whose assignment is a visible change: reads as the value, writes bump the
// counter when the value differs. Drawn = false for a field that changes what the pointer
// reaches but no pixel: answers kept against the counter drop, a renderer's kept pixels stay.
template <class T, bool Drawn = true> class Watched {
public:
    Watched() = default;
    Watched(T v) : v_(std::move(v)) {}  // NOLINT: reads and writes like the plain field it stands for
    Watched(const Watched&) = default;
    Watched& operator=(const Watched& o) { return *this = o.v_; }
    Watched& operator=(T v) {
        if (!(v_ == v)) {
            v_ = std::move(v);
            if constexpr (Drawn)
                displayChanged();
            else
                detail::objectChanged();
        }
        return *this;
    }
    operator const T&() const { return v_; }  // NOLINT
    const T& get() const { return v_; }

    // Pointer-like fields (shared_ptr) read as before.
    decltype(auto) operator->() const
        requires requires(const T& t) { t.operator->(); }
    {
        return v_.operator->();
    }
    decltype(auto) operator*() const
        requires requires(const T& t) { t.operator->(); }
    {
        return *v_;
    }
    explicit operator bool() const
        requires requires(const T& t) { t.operator->(); }
    {
        return static_cast<bool>(v_);
    }
    template <class U> friend bool operator==(const Watched& a, const U& b) { return a.v_ == b; }

protected:
    // For owners that mark the change themselves: true when the value differs.
    bool setQuietly(T v) {
        if (v_ == v) return false;
        v_ = std::move(v);
        return true;
    }

private:
    T v_{};
};

}  // namespace platform
