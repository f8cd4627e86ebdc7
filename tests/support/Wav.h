/*
 * Renders the samples into memory first and then puts the header in front, since two of its fields
 * depend on their byte count.
 */
#pragma once
// A 16-bit PCM WAV of a sine, made at test time; every channel carries the same signal.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

namespace testrun {

inline std::string makeWav(int rate, int channels, double seconds, double freq, double amplitude) {
    size_t frames = size_t(std::llround(rate * seconds));
    std::string data;
    for (size_t i = 0; i < frames; ++i) {
        // An amplitude of 1 peaks at 32767; a larger one can exceed the 16-bit range.
        auto s = int16_t(std::lround(amplitude * 32767 * std::sin(2 * std::numbers::pi * freq * i / rate)));
        for (int c = 0; c < channels; ++c) data.append(reinterpret_cast<const char*>(&s), 2);
    }
    // Copies the host's byte order, so the little-endian fields need a little-endian machine.
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    // 36 is the 44-byte header less its first 8 bytes.
    return "RIFF" + u32(uint32_t(36 + data.size())) + "WAVE" + "fmt " + u32(16) + u16(1) +
           u16(uint16_t(channels)) + u32(uint32_t(rate)) + u32(uint32_t(rate * channels * 2)) +
           u16(uint16_t(channels * 2)) + u16(16) + "data" + u32(uint32_t(data.size())) + data;
}

}  // namespace testrun
