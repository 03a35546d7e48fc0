#pragma once
// Reads back what a widget painted into the UI kit's RecordingRender: the texts (runs of glyph
// quads of one font and colour, each glyph one advance after the last) and the quads of a
// named sprite. Works with the kit's FixedGlyphRender fonts, whose glyphs have no left offset.
#include "tests/support/UiTestContext.h"
#include "ui/Colors.h"
#include "ui/Container.h"
#include "ui/DrawContext.h"
#include "ui/FontRegistry.h"
#include "ui/SpriteAtlas.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace test {

struct DrawnText {
    std::wstring text;
    float x = 0;  // the pen position of the first glyph
    float y = 0;  // the top of the line
    uint32_t color = 0;
    std::string font;
};

// Characters of fonts whose page changed after the paint (a deleted texture) read as '?'.
inline std::vector<DrawnText> DrawnTexts(UiTestContext& ui)
{
    struct FontInfo {
        std::string name;
        UI::Font* font;
    };
    std::map<uint32_t, FontInfo> bySlot;
    for (const auto& [name, font] : ui.Context().GetFontRegistry().GetFonts())
        bySlot[font->GetTexture()] = {name, font.get()};

    std::vector<DrawnText> texts;
    float nextX = 0;
    uint32_t lastSlot = ~0u;
    for (const RecordingRender::Quad& q : ui.render.quads) {
        const auto found = bySlot.find(q.slot);
        if (found == bySlot.end()) {
            lastSlot = ~0u;  // a sprite ends the run
            continue;
        }
        const UI::Font& font = *found->second.font;
        const std::wstring cached = font.GetCachedCharacters();
        const wchar_t c = q.index < cached.size() ? cached[q.index] : L'?';
        const float advance = float(ui.Rasteriser(found->second.name.c_str())->advance);
        const bool continues = !texts.empty() && q.slot == lastSlot &&
                               q.color == texts.back().color && std::fabs(q.rect.x - nextX) < 0.01f;
        if (!continues) {
            const float top = q.rect.height > 0 ? q.rect.y : q.rect.y - font.GetAscender();
            texts.push_back({L"", q.rect.x, top, q.color, found->second.name});
        }
        texts.back().text += c;
        nextX = q.rect.x + advance;
        lastSlot = q.slot;
    }
    return texts;
}

// Paints the widget alone (its own OnPaint, at the origin) into a cleared recording and reads
// the texts back.
inline std::vector<DrawnText> PaintTexts(UiTestContext& ui, UI::Container& widget)
{
    ui.render.ClearDrawing();
    UI::DrawContext dc(ui.Context());
    dc.BeginFrame();
    widget.OnPaint(dc);
    return DrawnTexts(ui);
}

struct DrawnSprite {
    UI::Rect rect;
    uint32_t color = 0;
    int frame = 0;
    int piece = -1;  // -1 the frame's centre, else the nine-patch piece (left, right, top, ...)
};

inline std::vector<DrawnSprite> DrawnSprites(UiTestContext& ui, const char* name)
{
    const UI::SpriteAtlas& atlas = ui.Atlas();
    const UI::SpriteEntry& entry = atlas.GetSprite(atlas.Find(name));
    const uint32_t slot = uint32_t(atlas.GetSheet(entry.sheet).textureId);
    const uint32_t pieces = entry.ninePatch ? UI::SpriteAtlas::kPiecesPerFrame : 0;
    const uint32_t end = entry.firstRect + entry.frameCount * (1 + pieces);
    std::vector<DrawnSprite> sprites;
    for (const RecordingRender::Quad& q : ui.render.quads) {
        if (q.slot != slot || q.index < entry.firstRect || q.index >= end) continue;
        const uint32_t k = q.index - entry.firstRect;
        if (k < entry.frameCount) {
            sprites.push_back({q.rect, q.color, int(k), -1});
        } else {
            const uint32_t p = k - entry.frameCount;
            sprites.push_back({q.rect, q.color, int(p / pieces), int(p % pieces)});
        }
    }
    return sprites;
}

// The texel in the middle of a sprite frame's centre as the renderer received it
// (0xAABBGGRR): what a widget that stretches the frame shows.
inline uint32_t CentreTexel(UiTestContext& ui, const char* name, int frame = 0)
{
    const UI::SpriteAtlas& atlas = ui.Atlas();
    const UI::SpriteEntry& entry = atlas.GetSprite(atlas.Find(name));
    const RecordingRender::Texture& texture =
        ui.render.textures.at(size_t(atlas.GetSheet(entry.sheet).textureId));
    const UI::Rect& r = texture.rects.at(entry.firstRect + uint32_t(frame));
    const size_t x = size_t(r.x + r.width / 2), y = size_t(r.y + r.height / 2);
    const uint8_t* p = &texture.pixels.at((y * texture.width + x) * 4);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Whether a point lies inside the rectangle (its right and bottom edges outside).
inline bool Covers(const UI::Rect& r, UI::Vec2 p)
{
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

inline bool IsGlyph(UiTestContext& ui, const RecordingRender::Quad& q)
{
    for (const auto& [name, font] : ui.Context().GetFontRegistry().GetFonts())
        if (font->GetTexture() == q.slot) return true;
    return false;
}

// What shows at a point once the quads before `end` are drawn over opaque black, the glyphs of
// every font left out: the colour under a text drawn there. A quad adds its tint times the texel
// in the middle of its sprite frame's (or nine-patch piece's) rectangle, where its clip lets it.
// Strips are not counted: a scene that asks this has none under the point.
inline uint32_t ColourUnder(UiTestContext& ui, size_t end, UI::Vec2 p)
{
    uint32_t shown = UI::kBlack;
    const auto& quads = ui.render.quads;
    for (size_t i = 0; i < std::min(end, quads.size()); ++i) {
        const RecordingRender::Quad& q = quads[i];
        if (!Covers(q.rect, p) || (q.clip && !Covers(*q.clip, p)) || IsGlyph(ui, q)) continue;
        const RecordingRender::Texture& texture = ui.render.textures.at(q.slot);
        const UI::Rect& r = texture.rects.at(q.index);
        const size_t x = size_t(r.x + r.width / 2), y = size_t(r.y + r.height / 2);
        const uint8_t* t = &texture.pixels.at((y * texture.width + x) * 4);
        const uint32_t texel =
            uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24;
        shown = UI::BlendOver(UI::Tinted(texel, q.color), shown);
    }
    return shown;
}

// The least contrast among the glyphs drawn in a colour from quad `begin` on (blanks left
// out), each against what lies under the middle of its box; where that glyph is, and on what.
struct LeastContrast {
    double ratio = 21;
    uint32_t under = 0;
    UI::Vec2 at;
    int glyphs = 0;  // how many were measured
};
inline LeastContrast LeastGlyphContrast(UiTestContext& ui, size_t begin, uint32_t color)
{
    LeastContrast least;
    const auto& quads = ui.render.quads;
    for (size_t i = begin; i < quads.size(); ++i) {
        const RecordingRender::Quad& q = quads[i];
        if (q.color != color || q.rect.width <= 0 || !IsGlyph(ui, q)) continue;
        const UI::Vec2 middle{q.rect.x + q.rect.width / 2, q.rect.y + q.rect.height / 2};
        const uint32_t under = ColourUnder(ui, i, middle);
        const double ratio = UI::ContrastRatio(UI::BlendOver(color, under), under);
        if (ratio < least.ratio) least = {ratio, under, middle, least.glyphs};
        ++least.glyphs;
    }
    return least;
}

}  // namespace test
