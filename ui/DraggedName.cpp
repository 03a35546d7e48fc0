/*
 * Sizes and paints a dragged name around the origin; the plate box floors the half-sizes just as
 * centred text alignment does, so plate, shadow and text line up.
 */
#include "ui/DraggedName.h"

#include "ui/Colors.h"
#include "ui/DrawContext.h"
#include "ui/TextLayout.h"
#include "ui/Window.h"

#include <cmath>
#include <cstdint>

namespace UI {
namespace {

constexpr uint32_t kShadowColor = 0xAA000000;
constexpr float kShadowOffset = 2;
constexpr float kRoom = 1;

}  // namespace

Rect DraggedNameBox(Vec2 centre, Vec2 textSize)
{
    return {centre.x - std::floor(textSize.x * 0.5f) - kRoom,
            centre.y - std::floor(textSize.y * 0.5f) - kRoom,
            textSize.x + kShadowOffset + 2 * kRoom, textSize.y + kShadowOffset + 2 * kRoom};
}

void DrawDraggedName(DrawContext& dc, const TextLayout& layout, int plateSprite)
{
    if (plateSprite >= 0) {
        const Rect box = DraggedNameBox({0, 0}, {layout.width, layout.height});
        dc.DrawFilledNinePatch(plateSprite, Window::kUntinted, 0, {box.x, box.y},
                               {box.width, box.height});
    }
    // Shadow first, so the white text lands on top of it, offset by the two pixels the box leaves
    // room for.
    dc.DrawTextLayout(kShadowColor, layout, kAlignCentre, kShadowOffset, kShadowOffset);
    dc.DrawTextLayout(kWhite, layout, kAlignCentre, 0, 0);
}

}  // namespace UI
