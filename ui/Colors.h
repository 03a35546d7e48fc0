#pragma once
// Colours the toolkit and the views share, as 0xAABBGGRR.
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

}  // namespace UI
