#pragma once
// Everything the toolkit paints goes through a drawing context: sprites, nine-patch frames,
// text, polylines and strips placed relative to the current origin, under a stack of clip
// rectangles, turned into calls of the renderer attached to the sprite atlas. Colours are
// 0xAABBGGRR (-1 leaves a sprite untinted); alignment codes are 3 x row + column.
#include "ui/DrawState.h"

#include <cstdint>
#include <string>

namespace UI {

// Alignment codes: 3 x row (top, middle, bottom) + column (left, centre, right).
constexpr int kAlignTopLeft = 0;
constexpr int kAlignTopCentre = 1;
constexpr int kAlignTopRight = 2;
constexpr int kAlignMiddleLeft = 3;
constexpr int kAlignCentre = 4;
constexpr int kAlignMiddleRight = 5;
constexpr int kAlignBottomLeft = 6;
constexpr int kAlignBottomCentre = 7;
constexpr int kAlignBottomRight = 8;

class Context;
class Font;
class IRender;
class SpriteAtlas;

class DrawContext {
public:
    explicit DrawContext(Context& context);
    DrawContext(SpriteAtlas& atlas, DrawState& state) : atlas_(&atlas), state_(&state) {}

    // The renderer's BeginFrame and no clip; the stacks are left as painting left them.
    void BeginFrame();
    void EndFrame();

    // The frame's centre rectangle stretched over (origin + position, size).
    void DrawSprite(int sprite, uint32_t color, int frame, Vec2 position, Vec2 size);
    // The eight border pieces outside the rectangle at their stored thickness; nothing for a
    // sprite without margins. The centre is not drawn.
    void DrawNinePatch(int sprite, uint32_t color, int frame, Vec2 position, Vec2 size);
    // The same pieces stretched to the given thicknesses.
    void DrawNinePatchWithBorders(int sprite, uint32_t color, int frame, Vec2 position, Vec2 size,
                                  float left, float top, float right, float bottom);
    // The whole frame, centre and border pieces at their stored thickness, covering exactly the
    // rectangle: a plate or a badge. A rectangle narrower than the borders leaves no centre.
    void DrawFilledNinePatch(int sprite, uint32_t color, int frame, Vec2 position, Vec2 size);

    // The layout anchored at (x, y) by the alignment. A layout without a font draws nothing.
    void DrawTextLayout(uint32_t color, const TextLayout& layout, int alignment, float x, float y);
    // The layout aligned inside the box; not clipped to it.
    void DrawTextLayoutInBox(uint32_t color, const TextLayout& layout, int alignment, Vec2 position,
                             Vec2 size);
    // Text up to its first NUL; a null font (one never registered) draws nothing.
    void DrawText(Font* font, uint32_t color, const std::wstring& text, int alignment, float x,
                  float y);
    void DrawTextInBox(Font* font, uint32_t color, const std::wstring& text, int alignment,
                       Vec2 position, Vec2 size);

    // One untextured strip of width-wide segments; nothing for fewer than 2 points.
    void DrawPolyline(const Vec2* points, size_t count, uint32_t color, float width);
    // The points as one untextured triangle strip; nothing for 2 points or fewer.
    void DrawStrip(const Vec2* points, size_t count, uint32_t color);

    void PushOrigin(float dx, float dy);
    void PopOrigin();
    Vec2 GetOrigin() const { return state_->origin; }
    // Intersected with the clip in force.
    void PushClip(Vec2 position, Vec2 size);
    void PopClip();
    // True when nothing of the rectangle (relative to the origin) lies inside the clip in
    // force, so that a widget can skip painting it.
    bool IsClippedOut(Vec2 position, Vec2 size) const;
    // The clip in force relative to the origin; without one, a rectangle that holds everything.
    Rect GetClipRect() const;

    bool GetRenderFlag() const;

private:
    IRender& Render() const;
    void DrawPieces(int sprite, uint32_t color, int frame, Vec2 position, Vec2 size, float left,
                    float top, float right, float bottom);
    void DrawGlyphs(uint32_t color, const TextLayout& layout, float x, float y);

    SpriteAtlas* atlas_;
    DrawState* state_;
};

}  // namespace UI
