#pragma once
// Raw bytes, as files, replies and codecs hand them around.
#include <cstdint>
#include <vector>

namespace platform {
using Bytes = std::vector<uint8_t>;
}
