#pragma once
// Additive scrambler of keys and short texts: each 16-bit unit is shifted by a unit of the
// key, modulo 65536, so the output has the input's length and any unit may appear in it.
// It hides stored keys from a casual look; it is no cipher.
#include "platform/core/String.h"

namespace com::dravixapp {

class Encrypt {
  public:
    // With revert the key is walked backwards from its last unit after position 0.
    // An empty key leaves the text as it is (no shift to add); a null text gives "".
    static platform::String encrypt(platform::StringView text, platform::StringView key, bool revert = false);
    static platform::String encrypt(const platform::String* text, platform::StringView key,
                                    bool revert = false);
    static platform::String decrypt(platform::StringView text, platform::StringView key, bool revert = false);
    static platform::String decrypt(const platform::String* text, platform::StringView key,
                                    bool revert = false);
};

}  // namespace com::dravixapp
