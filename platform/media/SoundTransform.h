#pragma once

namespace platform {

// How loud a channel plays and where it sits between the speakers.
// volume: 0 (silent) to 1 (full); pan: -1 (left only) to 1 (right only).
// Values outside those ranges are kept as given and clamped where they are applied.
struct SoundTransform {
    double volume = 1;
    double pan = 0;
};

}  // namespace platform
