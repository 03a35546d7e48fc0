#pragma once
// Glyph rasterisation behind the fonts: face metrics, glyph metrics and 8-bit coverage
// bitmaps, one character (a 32-bit code point) at a time.
#include <cstddef>
#include <cstdint>

namespace UI {

struct FaceMetrics {
    int32_t lineHeight = 0;
    int32_t ascender = 0;
};

struct GlyphMetrics {
    int32_t width = 0;   // bitmap columns
    int32_t height = 0;  // bitmap rows
    int32_t left = 0;    // pen position to the bitmap's left column
    int32_t top = 0;     // baseline up to the bitmap's top row
    int32_t advanceX = 0;
    int32_t advanceY = 0;
    size_t byteCount = 0;  // width x height
};

class IGlyphRender {
public:
    virtual void GetMetrics(FaceMetrics& metrics) = 0;
    virtual int32_t GetKerning(uint32_t previous, uint32_t character) = 0;
    virtual void GetGlyphMetrics(uint32_t character, GlyphMetrics& metrics) = 0;
    // Writes the coverage bitmap, rows top to bottom, width bytes per row, at most size bytes.
    virtual void RenderGlyph(uint32_t character, uint8_t* destination, size_t size) = 0;
    virtual ~IGlyphRender() = default;
};

}  // namespace UI
