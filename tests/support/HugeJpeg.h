#pragma once
// A baseline greyscale JPEG of a few hundred bytes whose header claims width x height pixels:
// its scan holds a handful of blocks and ends early, so a decoder fills the rest (with a
// warning) and allocates the whole picture.
#include <string>

namespace testjpeg {

inline std::string hugeJpeg(int width, int height) {
    std::string j("\xFF\xD8", 2);
    // One quantisation table of ones.
    j += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    // Start of frame: 8 bits, the size, one component sampled 1x1 with table 0.
    j += std::string("\xFF\xC0\x00\x0B\x08", 5);
    j += char(height >> 8), j += char(height & 0xFF), j += char(width >> 8), j += char(width & 0xFF);
    j += std::string("\x01\x01\x11\x00", 4);
    // DC and AC tables of one one-bit code each: symbol 0 (no difference; end of block).
    for (char table : {'\x00', '\x10'}) {
        j += std::string("\xFF\xC4\x00\x14", 4);
        j += table;
        j += std::string("\x01", 1) + std::string(15, '\x00') + std::string("\x00", 1);
    }
    j += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    j += std::string(151, '\x00');  // 604 blocks of flat grey, then the file ends
    j += std::string("\xFF\xD9", 2);
    return j;
}

}  // namespace testjpeg
