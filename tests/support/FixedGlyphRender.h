#pragma once
// A UI::IGlyphRender with fixed metrics, so text layout is known to the pixel without any
// font installed: every character is a solid box of glyphWidth x glyphHeight whose top lies
// on the ascender, advancing by `advance`; blanks and control characters have no bitmap.
// A rasteriser of pixel size p has advance p / 2, line height p and ascender 3p / 4.
#include "ui/IGlyphRender.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace test {

class FixedGlyphRender : public UI::IGlyphRender {
public:
    explicit FixedGlyphRender(int pixelSize = 14)
        : advance(std::max(pixelSize / 2, 1)),
          lineHeight(pixelSize),
          ascender(pixelSize * 3 / 4),
          glyphWidth(std::max(pixelSize / 2 - 1, 1)),
          glyphHeight(pixelSize * 3 / 4)
    {
    }

    void GetMetrics(UI::FaceMetrics& m) override
    {
        m.lineHeight = lineHeight;
        m.ascender = ascender;
    }
    int32_t GetKerning(uint32_t previous, uint32_t character) override
    {
        ++kerningCalls;
        const auto found = kerning.find({previous, character});
        return found == kerning.end() ? 0 : found->second;
    }
    void GetGlyphMetrics(uint32_t c, UI::GlyphMetrics& m) override
    {
        ++metricCalls;
        const auto found = overrides.find(c);
        if (found != overrides.end()) {
            m = found->second;
            return;
        }
        const bool blank = c <= 0x20 || c == 0x7F;
        m.width = blank ? 0 : glyphWidth;
        m.height = blank ? 0 : glyphHeight;
        m.left = 0;
        m.top = blank ? 0 : ascender;
        m.advanceX = advance;
        m.advanceY = 0;
        m.byteCount = size_t(m.width) * size_t(m.height);
    }
    void RenderGlyph(uint32_t c, uint8_t* destination, size_t size) override
    {
        ++renderCalls;
        UI::GlyphMetrics m;
        GetGlyphMetrics(c, m);
        --metricCalls;
        std::memset(destination, coverage, std::min(size, m.byteCount));
    }

    int advance, lineHeight, ascender, glyphWidth, glyphHeight;
    uint8_t coverage = 255;
    std::map<uint32_t, UI::GlyphMetrics> overrides;  // per character
    std::map<std::pair<uint32_t, uint32_t>, int32_t> kerning;
    int metricCalls = 0;  // glyphs asked for: one per glyph a font adds
    int renderCalls = 0;
    long kerningCalls = 0;  // one per pair of characters a font lays out
};

}  // namespace test
