#pragma once
// Positions, sizes and rectangles of the toolkit: window pixels as single-precision floats.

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

}  // namespace UI
