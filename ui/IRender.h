#pragma once
// The toolkit's only path to the graphics hardware: textures made from images with a table
// of sub-rectangles each, textured quads batched per texture, untextured triangle strips, one
// clip rectangle and a viewport in window pixels (y grows downwards).
#include "ui/Geometry.h"

#include <cstdint>

namespace UI {

class Image;

// Counted since the last BeginFrame.
struct FrameStats {
    uint32_t quads = 0;
    uint32_t stripTriangles = 0;
    uint32_t drawCalls = 0;
};

class IRender {
public:
    virtual ~IRender() = default;

    // Makes a texture of the image's pixels; rectangles (image pixels) become the texture's
    // sub-rectangles, addressed by index in DrawQuad. Returns the texture slot.
    virtual uint32_t CreateTexture(Image& image, const Rect* rects, uint32_t count) = 0;
    virtual void DeleteTexture(uint32_t slot) = 0;
    virtual void BeginFrame() = 0;
    virtual void Flush() = 0;
    // colour is 0xAABBGGRR; -1 draws the texels untinted.
    virtual void DrawQuad(const Rect& rect, uint32_t color, uint32_t slot, uint32_t index) = 0;
    virtual void DrawStrip(const Vec2* points, uint32_t count, uint32_t color) = 0;
    // Null removes the clip.
    virtual void SetClipRect(const Rect* rect) = 0;
    virtual void SetViewport(uint32_t width, uint32_t height) = 0;
    virtual bool GetCreationFlag() const = 0;
    virtual void GetFrameStats(FrameStats& stats) const = 0;
    // The largest texture side the hardware takes (0 when not known); a larger upload fails.
    virtual uint32_t GetMaxTextureSize() = 0;
};

}  // namespace UI
