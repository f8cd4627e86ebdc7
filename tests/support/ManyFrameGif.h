#pragma once
// A GIF of `frames` one-pixel frames on a width x height canvas, alternating black and white,
// each shown for delayCs hundredths of a second: 23 bytes a frame, so a few megabytes hold
// hundreds of thousands of frames.
#include <cstdint>
#include <string>

namespace testgif {

inline std::string manyFrameGif(int frames, int delayCs = 10, int width = 1, int height = 1) {
    std::string g = "GIF89a";
    auto u16 = [&](int v) {
        g.push_back(char(v & 0xFF));
        g.push_back(char((v >> 8) & 0xFF));
    };
    u16(width);
    u16(height);
    g += std::string("\x80\x00\x00", 3);                  // a global table of two colours
    g += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);      // black, white
    g += "\x21\xFF\x0BNETSCAPE2.0\x03\x01";               // loop for ever
    g += std::string("\x00\x00\x00", 3);
    for (int i = 0; i < frames; ++i) {
        g += std::string("\x21\xF9\x04\x00", 4);
        u16(delayCs);
        g += std::string("\x00\x00", 2);
        g += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);  // 1 x 1 at 0, 0
        // LZW, two-bit codes: clear, the colour index, end.
        g += (i % 2) ? std::string("\x02\x02\x4C\x01\x00", 5) : std::string("\x02\x02\x44\x01\x00", 5);
    }
    g.push_back('\x3B');
    return g;
}

}  // namespace testgif
