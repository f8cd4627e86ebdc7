// Zip archives from untrusted bytes: entries list and read within the cap, nothing crashes.
#include <cstddef>
#include <cstdint>

#include "platform/codec/Zip.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto reader = codec::ZipReader::openBytes(Bytes(data, data + size));
    if (!reader) return 0;
    constexpr uint64_t kCap = 1 << 20;
    size_t n = std::min<size_t>(reader->entries().size(), 64);
    for (size_t i = 0; i < n; ++i) {
        const auto& e = reader->entries()[i];
        (void)codec::isSafeEntryName(e.name);
        if (auto found = reader->find(e.name); !found) __builtin_trap();
        if (auto bytes = reader->read(i, kCap); bytes && bytes->size() > kCap) __builtin_trap();
    }
    return 0;
}
