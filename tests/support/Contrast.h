#pragma once
// How well one colour reads on another: relative luminance and contrast ratio of 0xAABBGGRR
// colours (alpha ignored) as accessibility guidelines define them; 4.5 is the least for text.
#include "ui/Colors.h"

#include <algorithm>
#include <cstdint>

namespace test {

// The toolkit's own measures, blending and tinting (ui/Colors.h; tests/ui/ColorsTest.cpp checks
// them against the guidelines' figures).
using UI::BlendOver;
using UI::ContrastRatio;
using UI::RelativeLuminance;
using UI::Tinted;

// The hue of a colour in degrees (0 to 360; 0 for a grey) and its saturation (0 to 1), as
// HSV names them: mixing a colour with white keeps its hue.
inline double Hue(uint32_t abgr)
{
    const double r = abgr & 0xFF, g = abgr >> 8 & 0xFF, b = abgr >> 16 & 0xFF;
    const double high = std::max({r, g, b}), low = std::min({r, g, b});
    if (high == low) return 0;
    double h = high == r   ? (g - b) / (high - low)
               : high == g ? 2 + (b - r) / (high - low)
                           : 4 + (r - g) / (high - low);
    h *= 60;
    return h < 0 ? h + 360 : h;
}
inline double Saturation(uint32_t abgr)
{
    const int r = abgr & 0xFF, g = abgr >> 8 & 0xFF, b = abgr >> 16 & 0xFF;
    const int high = std::max({r, g, b});
    return high == 0 ? 0 : double(high - std::min({r, g, b})) / high;
}

}  // namespace test
