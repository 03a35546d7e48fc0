#pragma once
// An uncompressed 32-bit TGA of w x h transparent pixels, for sprite sheets made in a test.
#include <cstdint>
#include <vector>

namespace test {

inline std::vector<uint8_t> BlankTga(uint16_t w, uint16_t h)
{
    std::vector<uint8_t> file = {0,          0,
                                 2,          0,
                                 0,          0,
                                 0,          0,
                                 0,          0,
                                 0,          0,
                                 uint8_t(w), uint8_t(w >> 8),
                                 uint8_t(h), uint8_t(h >> 8),
                                 32,         8};
    file.resize(file.size() + size_t(w) * h * 4, 0);
    return file;
}

}  // namespace test
