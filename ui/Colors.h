#pragma once
// Colours the toolkit and the views share, as 0xAABBGGRR, and how well text reads on them.
#include <algorithm>
#include <cstdint>

namespace UI {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

// The colour's RGB under a new alpha, clamped to a byte.
constexpr uint32_t WithAlpha(uint32_t color, int alpha)
{
    return (color & 0xFFFFFF) | (uint32_t(std::clamp(alpha, 0, 255)) << 24);
}

// Relative luminance (0 black to 1 white) and contrast ratio (1 to 21) of sRGB colours as
// accessibility guidelines define them; alpha is ignored. Text reads from kTextContrast on.
constexpr double kTextContrast = 4.5;
double RelativeLuminance(uint32_t color);
double ContrastRatio(uint32_t a, uint32_t b);

// The colour blended by its alpha over an opaque one, as the renderer draws it; opaque.
uint32_t BlendOver(uint32_t color, uint32_t under);

// A colour multiplied channel by channel (alpha too) by a tint, as the renderer draws a tinted
// sprite.
constexpr uint32_t Tinted(uint32_t color, uint32_t tint)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= (color >> shift & 0xFF) * (tint >> shift & 0xFF) / 255 << shift;
    return out;
}

// A text colour as drawn over an opaque background, moved toward white (toward black on a
// light background) by the least step at which it reads there: the hue stays, and a text that
// reads keeps its colour. Opaque; a transparent colour, which shows no text, stays as it is.
uint32_t ReadableOn(uint32_t text, uint32_t background);

}  // namespace UI
