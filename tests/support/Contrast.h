#pragma once
// How well one colour reads on another: relative luminance and contrast ratio of 0xAABBGGRR
// colours (alpha ignored) as accessibility guidelines define them; 4.5 is the least for text.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace test {

inline double RelativeLuminance(uint32_t abgr)
{
    auto channel = [abgr](int shift) {
        const double c = double((abgr >> shift) & 0xFF) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(0) + 0.7152 * channel(8) + 0.0722 * channel(16);
}

inline double ContrastRatio(uint32_t a, uint32_t b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A colour multiplied channel by channel by a tint, as the renderer draws a tinted sprite.
inline uint32_t Tinted(uint32_t abgr, uint32_t tint)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = (abgr >> shift & 0xFF) * (tint >> shift & 0xFF) / 255;
        out |= c << shift;
    }
    return out;
}

}  // namespace test
