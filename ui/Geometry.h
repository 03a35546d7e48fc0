#pragma once
// Positions, sizes and rectangles of the toolkit: window pixels as single-precision floats.
#include <cmath>

namespace UI {

struct Vec2 {
    float x = 0;
    float y = 0;
};

struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// How close (in pixels) a glide must come to its target to be put on it. Approached by a
// constant factor per frame, a float value stops one or two steps short of its target (or at
// the smallest denormal above 0) and never arrives: a widened edge would stay drawn, a
// following view would tick for ever.
constexpr float kGlideSnapPixels = 1.0f / 64;

// One frame of an exponential glide: the distance to the target shrinks by the factor, and a
// value within the snap distance lands on the target.
inline float GlideToward(float value, float target, float factor)
{
    const float next = target + (value - target) * factor;
    return std::fabs(next - target) < kGlideSnapPixels ? target : next;
}

}  // namespace UI
