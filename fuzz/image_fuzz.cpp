// PNG, JPEG and GIF decoding of untrusted bytes: no crash, and nothing larger than the caps.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/codec/Image.h"
#include "platform/core/Trace.h"

using namespace platform;

// Hands the same bytes to sniffing, header reading, orientation and both decoders in turn. A
// refusal by one does not stop the next; a result that breaks a bound traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (setTraceQuiet(true), true);
    (void)quiet;
    std::span<const uint8_t> bytes(data, size);
    codec::DecodeLimits caps;
    caps.maxPixels = 1 << 20;
    caps.maxTotalPixels = 4 << 20;
    (void)codec::sniffImageFormat(bytes);
    (void)codec::readImageInfo(bytes);
    if (auto orientation = codec::exifOrientation(bytes))
        if (*orientation < 1 || *orientation > 8) __builtin_trap();
    if (auto image = codec::decodeImage(bytes, caps)) {
        auto& b = **image;
        // Widened before multiplying: 65536 by 65536 would wrap to 0 in 32 bits and pass under the
        // cap.
        if (b.width() < 1 || b.height() < 1 || uint64_t(b.width()) * uint64_t(b.height()) > caps.maxPixels)
            __builtin_trap();
    }
    if (auto frames = codec::decodeFrames(bytes, caps)) {
        uint64_t total = 0;
        for (auto& f : *frames) {
            if (!f.bitmap) __builtin_trap();
            total += uint64_t(f.bitmap->width()) * uint64_t(f.bitmap->height());
        }
        // The cap covers the sum over frames: five of 1024 by 1024 make 5242880, above 4194304.
        if (frames->empty() || total > caps.maxTotalPixels) __builtin_trap();
    }
    return 0;
}
