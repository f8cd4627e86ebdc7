// Artwork files: a malformed one is refused with ArtworkError, a sound one builds its document
// and plays its timeline; nothing may crash, loop or grow without end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/artwork/Artwork.h"
#include "platform/core/Trace.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (setTraceQuiet(true), true);
    (void)quiet;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<Artwork> art;
    try {
        // Bitmaps and includes resolve beside the test fixtures.
        art = Artwork::parse(text, "fuzz.xml", VELANDRA_SOURCE_DIR "/tests/fixtures/artwork");
    } catch (const ArtworkError&) {
        return 0;
    }
    if (!(art->width >= 1 && art->height >= 1 && art->frameRate > 0)) __builtin_trap();
    auto doc = art->createDocument();
    if (auto clip = std::dynamic_pointer_cast<Clip>(doc)) {
        int frames = std::min(clip->totalFrames(), 40);
        for (int f = 1; f <= frames; ++f) clip->gotoAndStop(f);
        clip->gotoAndPlay(1);
    }
    return 0;
}
