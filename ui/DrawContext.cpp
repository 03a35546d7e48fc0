/*
 * Turns each drawing call into renderer quads and strips, adding the current origin from the
 * shared draw state to every position. Sprites resolve through the atlas to a texture slot and a
 * rectangle index. Text goes through a font layout, and the text calls reuse the state's scratch
 * layout, while polylines and strips reuse its scratch point buffer. Origins and clips are stacks
 * in that state, so pushes and pops must pair, and the renderer's clip is set again on each clip
 * push and pop.
 */
#include "ui/DrawContext.h"

#include "ui/Context.h"
#include "ui/Font.h"
#include "ui/IRender.h"
#include "ui/SpriteAtlas.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace UI {
namespace {

// The column of the alignment code as a fraction of the width (0, 0.5 or 1): kAlignMiddleRight (5)
// gives 5 % 3 = 2, so 1; its row, 5 / 3 = 1, gives 0.5 below.
float HorizontalFactor(int alignment)
{
    return float(alignment % 3) * 0.5f;
}
float VerticalFactor(int alignment)
{
    return float(alignment / 3) * 0.5f;
}

// Clips the rectangle to the one in force; disjoint rectangles leave a width or height of 0.
Rect Intersect(const Rect& r, const Rect& clip)
{
    // Each edge is kept inside r, so a clip beside r collapses it: r {0,0,10,10} with clip
    // {20,0,5,5} gives left 10 and right 10, width 0.
    const float left = std::min(std::max(r.x, clip.x), r.x + r.width);
    const float top = std::min(std::max(r.y, clip.y), r.y + r.height);
    const float right = std::max(r.x, std::min(r.x + r.width, clip.x + clip.width));
    const float bottom = std::max(r.y, std::min(r.y + r.height, clip.y + clip.height));
    return {left, top, right - left, bottom - top};
}

}  // namespace

DrawContext::DrawContext(Context& context)
    : atlas_(&context.GetSpriteAtlas()),
      state_(&context.GetDrawState())
{
}

IRender& DrawContext::Render() const
{
    return *atlas_->GetRenderer();
}

void DrawContext::BeginFrame()
{
    Render().BeginFrame();
    Render().SetClipRect(nullptr);
}

void DrawContext::EndFrame()
{
    Render().Flush();
}

void DrawContext::DrawSprite(int sprite, uint32_t color, int frame, Vec2 position, Vec2 size)
{
    const SpriteEntry& entry = atlas_->GetSprite(sprite);
    const SpriteSheet& sheet = atlas_->GetSheet(entry.sheet);
    const Vec2 o = state_->origin;
    // The frame's centre rectangle is index firstRect + frame in the sheet's texture.
    Render().DrawQuad({o.x + position.x, o.y + position.y, size.x, size.y}, color,
                      uint32_t(sheet.textureId), entry.firstRect + uint32_t(frame));
}

void DrawContext::DrawNinePatch(int sprite, uint32_t color, int frame, Vec2 position, Vec2 size)
{
    const SpriteFrame f = atlas_->GetFrame(sprite, frame);
    DrawPieces(sprite, color, frame, position, size, f.left, f.top, f.right, f.bottom);
}

void DrawContext::DrawNinePatchWithBorders(int sprite, uint32_t color, int frame, Vec2 position,
                                           Vec2 size, float left, float top, float right,
                                           float bottom)
{
    DrawPieces(sprite, color, frame, position, size, left, top, right, bottom);
}

void DrawContext::DrawFilledNinePatch(int sprite, uint32_t color, int frame, Vec2 position,
                                      Vec2 size)
{
    const SpriteFrame f = atlas_->GetFrame(sprite, frame);
    const Vec2 inner{position.x + f.left, position.y + f.top};
    const Vec2 innerSize{std::max(size.x - f.left - f.right, 0.0f),
                         std::max(size.y - f.top - f.bottom, 0.0f)};
    // The inner rectangle is the given one inset by the stored margins, so the pieces drawn around
    // it reach back out to the given edges; its size is clamped at 0 when the borders take
    // everything.
    DrawSprite(sprite, color, frame, inner, innerSize);
    DrawPieces(sprite, color, frame, inner, innerSize, f.left, f.top, f.right, f.bottom);
}

void DrawContext::DrawPieces(int sprite, uint32_t color, int frame, Vec2 position, Vec2 size,
                             float l, float t, float r, float b)
{
    const SpriteEntry& entry = atlas_->GetSprite(sprite);
    if (!entry.ninePatch) return;
    const uint32_t slot = uint32_t(atlas_->GetSheet(entry.sheet).textureId);
    // Piece rectangles come after all the frames' centre rectangles, kPiecesPerFrame of them per
    // frame, in frame order.
    const uint32_t first =
        entry.firstRect + entry.frameCount + SpriteAtlas::kPiecesPerFrame * uint32_t(frame);
    const float x = state_->origin.x + position.x, y = state_->origin.y + position.y;
    const float w = size.x, h = size.y;
    // In the order of the piece rectangles: left, right, top and bottom edges, then the top-left,
    // top-right, bottom-right and bottom-left corners, all outside (x, y, w, h).
    const Rect pieces[SpriteAtlas::kPiecesPerFrame] = {
        {x - l, y, l, h},     {x + w, y, r, h},     {x, y - t, w, t},     {x, y + h, w, b},
        {x - l, y - t, l, t}, {x + w, y - t, r, t}, {x + w, y + h, r, b}, {x - l, y + h, l, b},
    };
    for (uint32_t k = 0; k < SpriteAtlas::kPiecesPerFrame; ++k)
        Render().DrawQuad(pieces[k], color, slot, first + k);
}

void DrawContext::DrawGlyphs(uint32_t color, const TextLayout& layout, float x, float y)
{
    if (!layout.font) return;
    const uint32_t texture = layout.font->GetTexture();
    const float ox = state_->origin.x + x, oy = state_->origin.y + y;
    // Quad positions are relative to the layout's top left; each names its own rectangle in the
    // font texture.
    for (const GlyphQuad& q : layout.quads)
        Render().DrawQuad({ox + q.x, oy + q.y, q.width, q.height}, color, texture, q.rectIndex);
}

void DrawContext::DrawTextLayout(uint32_t color, const TextLayout& layout, int alignment, float x,
                                 float y)
{
    if (alignment != 0) {
        // Floored to whole pixels: a 41-pixel-wide layout centred at x = 100 starts at 100 -
        // floor(20.5) = 80.
        x -= std::floor(HorizontalFactor(alignment) * layout.width);
        y -= std::floor(VerticalFactor(alignment) * layout.height);
    }
    DrawGlyphs(color, layout, x, y);
}

void DrawContext::DrawTextLayoutInBox(uint32_t color, const TextLayout& layout, int alignment,
                                      Vec2 position, Vec2 size)
{
    float x = position.x, y = position.y;
    if (alignment != 0) {
        // The box's slack is shared out by the factor: a 41-pixel layout right-aligned in a
        // 100-pixel box moves 59 right; a wider layout gets negative slack and overhangs.
        x += std::floor((size.x - layout.width) * HorizontalFactor(alignment));
        y += std::floor((size.y - layout.height) * VerticalFactor(alignment));
    }
    DrawGlyphs(color, layout, x, y);
}

namespace {

// The text up to its first NUL, laid out into the scratch layout; false without a font.
bool LayOut(Font* font, const std::wstring& text, TextLayout& out)
{
    if (!font) return false;
    const size_t nul = text.find(L'\0');
    if (nul == std::wstring::npos)
        font->LayoutText(text, out);
    else
        font->LayoutText(text.substr(0, nul), out);
    return true;
}

}  // namespace

void DrawContext::DrawText(Font* font, uint32_t color, const std::wstring& text, int alignment,
                           float x, float y)
{
    // The scratch layout is overwritten by every text call, so it only ever holds the latest text.
    if (LayOut(font, text, state_->layout)) DrawTextLayout(color, state_->layout, alignment, x, y);
}

void DrawContext::DrawTextInBox(Font* font, uint32_t color, const std::wstring& text, int alignment,
                                Vec2 position, Vec2 size)
{
    if (LayOut(font, text, state_->layout))
        DrawTextLayoutInBox(color, state_->layout, alignment, position, size);
}

void DrawContext::DrawPolyline(const Vec2* points, size_t count, uint32_t color, float width)
{
    if (count < 2) return;
    std::vector<Vec2>& out = state_->points;
    out.clear();
    const Vec2 o = state_->origin;
    // Only the vertical coordinate moves half a pixel.
    auto place = [&](Vec2 p) { return Vec2{p.x + o.x, p.y + o.y + 0.5f}; };
    for (size_t i = 0; i + 1 < count; ++i) {
        const Vec2 a = place(points[i]), b = place(points[i + 1]);
        Vec2 d{a.x - b.x, a.y - b.y};
        // d is the direction from b to a scaled to half the width; a zero-length segment keeps d
        // at 0, so its four points fall on its ends.
        if (d.x != 0 || d.y != 0) {
            const double length = std::sqrt(double(d.x) * d.x + double(d.y) * d.y);
            const float scale = float(width / (2 * length));
            d = {d.x * scale, d.y * scale};
        }
        // Each end is offset both ways along the perpendicular (d.y, -d.x): (0,0) to (10,0) at
        // width 2 becomes (0,1.5), (0,-0.5), (10,1.5), (10,-0.5) after the half-pixel move.
        out.push_back({a.x + d.y, a.y - d.x});
        out.push_back({a.x - d.y, a.y + d.x});
        out.push_back({b.x + d.y, b.y - d.x});
        out.push_back({b.x - d.y, b.y + d.x});
    }
    // All segments share one strip, so the strip's triangles also join each segment to the next.
    Render().DrawStrip(out.data(), uint32_t(out.size()), color);
}

void DrawContext::DrawStrip(const Vec2* points, size_t count, uint32_t color)
{
    // A strip needs three points for its first triangle.
    if (count <= 2) return;
    std::vector<Vec2>& out = state_->points;
    out.clear();
    const Vec2 o = state_->origin;
    for (size_t i = 0; i < count; ++i) out.push_back({points[i].x + o.x, points[i].y + o.y});
    Render().DrawStrip(out.data(), uint32_t(out.size()), color);
}

void DrawContext::PushOrigin(float dx, float dy)
{
    state_->origins.push_back(state_->origin);
    state_->origin.x += dx;
    state_->origin.y += dy;
}

void DrawContext::PopOrigin()
{
    // Needs a matching PushOrigin: the saved stack must not be empty.
    state_->origin = state_->origins.back();
    state_->origins.pop_back();
}

void DrawContext::PushClip(Vec2 position, Vec2 size)
{
    Rect r{state_->origin.x + position.x, state_->origin.y + position.y, size.x, size.y};
    // Stored in window pixels and already cut down to every clip beneath it, so a pop just brings
    // back the one before.
    if (!state_->clips.empty()) r = Intersect(r, state_->clips.back());
    state_->clips.push_back(r);
    // The renderer gets the address of the stack's last element, and is handed it again after
    // every push and pop.
    Render().SetClipRect(&state_->clips.back());
}

void DrawContext::PopClip()
{
    state_->clips.pop_back();
    Render().SetClipRect(state_->clips.empty() ? nullptr : &state_->clips.back());
}

bool DrawContext::IsClippedOut(Vec2 position, Vec2 size) const
{
    if (state_->clips.empty()) return false;
    const Rect r{state_->origin.x + position.x, state_->origin.y + position.y, size.x, size.y};
    const Rect visible = Intersect(r, state_->clips.back());
    // A rectangle of zero width or height counts as clipped out whenever a clip is in force.
    return !(visible.width > 0 && visible.height > 0);
}

Rect DrawContext::GetClipRect() const
{
    if (state_->clips.empty()) return {-FLT_MAX / 2, -FLT_MAX / 2, FLT_MAX, FLT_MAX};
    const Rect& clip = state_->clips.back();
    // Converted back from window pixels by subtracting the current origin.
    return {clip.x - state_->origin.x, clip.y - state_->origin.y, clip.width, clip.height};
}

bool DrawContext::GetRenderFlag() const
{
    return Render().GetCreationFlag();
}

}  // namespace UI
