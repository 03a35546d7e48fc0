#pragma once
// The renderer on fixed-function OpenGL 1.1: client-side vertex arrays over a batch kept
// inside the object (drawing never allocates), one batch per texture change.
#include "ui/IRender.h"

#include <memory>
#include <vector>

namespace UI {

class RenderOpenGL : public IRender {
public:
    static constexpr int kMaxVertices = 98304;
    // A quad is two triangles; a batch is drawn before it would pass the array's last vertex.
    static constexpr int kMaxTexturedVertices = kMaxVertices - 1;
    static constexpr int kVerticesPerQuad = 6;

    // Makes no GL call: a context need not be current yet.
    RenderOpenGL(bool creationFlag, bool srgb) : creationFlag_(creationFlag), srgb_(srgb) {}

    uint32_t CreateTexture(Image& image, const Rect* rects, uint32_t count) override;
    void DeleteTexture(uint32_t slot) override;
    void BeginFrame() override;
    void Flush() override;
    void DrawQuad(const Rect& rect, uint32_t color, uint32_t slot, uint32_t index) override;
    void DrawStrip(const Vec2* points, uint32_t count, uint32_t color) override;
    void SetClipRect(const Rect* rect) override;
    void SetViewport(uint32_t width, uint32_t height) override;
    bool GetCreationFlag() const override { return creationFlag_; }
    void GetFrameStats(FrameStats& stats) const override { stats = stats_; }
    uint32_t GetMaxTextureSize() override;

private:
    // The layout handed to OpenGL: colour bytes red, green, blue, alpha.
    struct Vertex {
        float x, y;
        float u, v;
        uint32_t color;
    };
    static_assert(sizeof(Vertex) == 20);

    struct TexCoords {
        float u, v, du, dv;
    };
    struct Texture {
        uint32_t name = 0;
        std::vector<TexCoords> coords;
    };

    void DrawPending();
    uint32_t TakeSlot();
    uint32_t ConvertColor(uint32_t color) const;

    Vertex vertices_[kMaxVertices] = {};
    int texturedCount_ = 0;
    int stripCount_ = 0;
    int currentTexture_ = -1;
    Rect clip_;
    uint32_t viewportWidth_ = 0;
    uint32_t viewportHeight_ = 0;
    std::vector<Texture> textures_;
    std::vector<uint32_t> freeSlots_;  // a max-heap: the largest free slot is reused first
    FrameStats stats_;
    bool creationFlag_;
    bool srgb_;
    uint32_t maxTextureSize_ = 0;  // queried once, when a context is current
};

// creationFlag is only kept and reported; srgb converts vertex colours and makes sRGB
// textures and frame-buffer writes.
std::unique_ptr<IRender> CreateRenderOpenGL(bool creationFlag, bool srgb);

}  // namespace UI
