#pragma once
// The drawing context's persistent state, one per UI context: the origin, the clip and
// origin stacks and scratch buffers that painting reuses, so a frame allocates nothing once
// they have grown.
#include "ui/Geometry.h"
#include "ui/TextLayout.h"

#include <vector>

namespace UI {

struct DrawState {
    Vec2 origin;                // window pixels
    std::vector<Rect> clips;    // window pixels; the last is the clip in force
    std::vector<Vec2> origins;  // origins to return to
    std::vector<Vec2> points;   // scratch for polylines and strips
    TextLayout layout;          // scratch for the text operations
};

}  // namespace UI
