#pragma once
// A list row's name while the row is dragged out: centred on the pointer with a shadow down and
// right, on an opaque plate so that it reads over whatever lies under it (a chart's areas, a
// gap's pulsing bar). What keeps clear of the name (a chart's drop prompt) takes its box here.
#include "ui/Geometry.h"

namespace UI {

class DrawContext;
struct TextLayout;

// The box the plate covers for a name of this size centred on `centre`: the text, its shadow
// and a pixel of room around both.
Rect DraggedNameBox(Vec2 centre, Vec2 textSize);

// The name centred on the origin, on the plate sprite (none when negative).
void DrawDraggedName(DrawContext& dc, const TextLayout& layout, int plateSprite);

}  // namespace UI
