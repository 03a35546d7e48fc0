#pragma once
// A laid-out line of text: glyph quads relative to its top-left corner, and its extent.
#include <cstdint>
#include <vector>

namespace UI {

class Font;

struct GlyphQuad {
    uint32_t rectIndex = 0;  // the glyph's rectangle on its font's page
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    float penAfter = 0;  // pen position after the glyph's advance
};

struct TextLayout {
    float width = 0;
    float height = 0;
    std::vector<GlyphQuad> quads;
    Font* font = nullptr;
};

}  // namespace UI
