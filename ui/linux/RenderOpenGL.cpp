/*
 * Draws the toolkit's quads and strips through fixed-function OpenGL with client-side vertex
 * arrays. Textures live in slots of textures_, each slot holding normalised rectangles that
 * DrawQuad picks by index. Quads for one texture are batched as triangles in vertices_.
 * DrawPending draws them when the texture changes, the array fills, a strip, clip or viewport
 * change comes, or Flush is called. Strips reuse the same array, so pending quads always go out
 * first. BeginFrame points the arrays at vertices_ and comes before each frame's drawing; in sRGB
 * mode colours are converted to linear before use.
 */
#include "ui/linux/RenderOpenGL.h"

#include "ui/Image.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstddef>

namespace UI {

std::unique_ptr<IRender> CreateRenderOpenGL(bool creationFlag, bool srgb)
{
    return std::make_unique<RenderOpenGL>(creationFlag, srgb);
}

// freeSlots_ is a max-heap, so the highest free slot is reused first; with none free, the vector
// grows by one.
uint32_t RenderOpenGL::TakeSlot()
{
    if (freeSlots_.empty()) {
        textures_.emplace_back();
        return uint32_t(textures_.size() - 1);
    }
    std::pop_heap(freeSlots_.begin(), freeSlots_.end());
    const uint32_t slot = freeSlots_.back();
    freeSlots_.pop_back();
    return slot;
}

uint32_t RenderOpenGL::CreateTexture(Image& image, const Rect* rects, uint32_t count)
{
    const uint32_t slot = TakeSlot();
    // The image stays acquired until the upload below has read its pixels.
    ImageAcquisition acquired(image);
    const float width = float(image.GetWidth());
    const float height = float(image.GetHeight());

    Texture& texture = textures_[slot];
    GLuint name = 0;
    glGenTextures(1, &name);
    texture.name = name;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, srgb_ ? GL_SRGB8_ALPHA8 : GL_RGBA, GLsizei(image.GetWidth()),
                 GLsizei(image.GetHeight()), 0, GL_RGBA, GL_UNSIGNED_BYTE, image.GetPixels());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    texture.coords.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const Rect& r = rects[i];
        // Rectangles become 0..1 texture coordinates: x 64 in a 256-wide image gives u 0.25.
        texture.coords[i] = {r.x / width, r.y / height, r.width / width, r.height / height};
    }
    return slot;
}

void RenderOpenGL::DeleteTexture(uint32_t slot)
{
    // Quads queued for this texture are drawn before its name is deleted, and -1 makes the next
    // DrawQuad bind again.
    if (int(slot) == currentTexture_ && texturedCount_ > 0) {
        DrawPending();
        currentTexture_ = -1;
    }
    GLuint name = textures_[slot].name;
    glDeleteTextures(1, &name);
    textures_[slot] = Texture();
    freeSlots_.push_back(slot);
    std::push_heap(freeSlots_.begin(), freeSlots_.end());
    // Trailing free slots are trimmed off. With 5 textures and slot 1 free, deleting slot 4
    // shrinks the vector to 4 and stops there, because 1 is not the new last slot.
    while (!freeSlots_.empty() && freeSlots_.front() == textures_.size() - 1) {
        std::pop_heap(freeSlots_.begin(), freeSlots_.end());
        freeSlots_.pop_back();
        textures_.pop_back();
    }
}

void RenderOpenGL::BeginFrame()
{
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glEnable(GL_MULTISAMPLE);
    if (srgb_) glEnable(GL_FRAMEBUFFER_SRGB);
    const GLsizei stride = sizeof(Vertex);
    // The arrays point at vertices_ for the whole frame, so quads and strips are both written
    // there from index 0.
    glVertexPointer(2, GL_FLOAT, stride, &vertices_[0].x);
    glTexCoordPointer(2, GL_FLOAT, stride, &vertices_[0].u);
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, &vertices_[0].color);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    texturedCount_ = 0;
    stripCount_ = 0;
    stats_ = FrameStats();
}

void RenderOpenGL::Flush()
{
    DrawPending();
}

void RenderOpenGL::DrawPending()
{
    bool drawn = false;
    if (texturedCount_ > 0) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, textures_[currentTexture_].name);
        glDrawArrays(GL_TRIANGLES, 0, texturedCount_);
        texturedCount_ = 0;
        drawn = true;
    }
    if (stripCount_ > 0) {
        glDisable(GL_TEXTURE_2D);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, stripCount_);
        stripCount_ = 0;
        drawn = true;
    }
    if (drawn) ++stats_.drawCalls;
}

uint32_t RenderOpenGL::ConvertColor(uint32_t color) const
{
    if (!srgb_) return color;
    // The top byte is kept. Each colour byte is raised to the power 2.2 and truncated: 128 gives
    // 55.
    uint32_t out = color & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const double c = double((color >> shift) & 0xFF) / 255.0;
        const float linear = 255.0f * float(std::pow(c, 2.2));
        out |= uint32_t(linear) << shift;
    }
    return out;
}

void RenderOpenGL::DrawQuad(const Rect& rect, uint32_t color, uint32_t slot, uint32_t index)
{
    // A new texture flushes the batch, so only consecutive quads with the same texture share a
    // draw call.
    if (int(slot) != currentTexture_) {
        DrawPending();
        currentTexture_ = int(slot);
    }
    if (texturedCount_ + kVerticesPerQuad > kMaxTexturedVertices) DrawPending();

    const uint32_t c = ConvertColor(color);
    const TexCoords& t = textures_[slot].coords[index];
    const float s0 = t.u, t0 = t.v, s1 = t.u + t.du, t1 = t.v + t.dv;
    const float x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
    Vertex* v = vertices_ + texturedCount_;
    v[0] = {x0, y0, s0, t0, c};
    v[1] = {x1, y0, s1, t0, c};
    v[2] = {x0, y1, s0, t1, c};
    v[3] = {x0, y1, s0, t1, c};
    v[4] = {x1, y0, s1, t0, c};
    v[5] = {x1, y1, s1, t1, c};
    texturedCount_ += kVerticesPerQuad;
    ++stats_.quads;
}

void RenderOpenGL::DrawStrip(const Vec2* points, uint32_t count, uint32_t color)
{
    DrawPending();
    if (count < 3) return;
    const uint32_t c = ConvertColor(color);
    stats_.stripTriangles += count - 2;
    // A strip longer than the array goes out in pieces that share their two joining
    // vertices, so the triangles are the same as in one piece.
    for (uint32_t start = 0;; start += kMaxVertices - 2) {
        const uint32_t n = std::min<uint32_t>(count - start, kMaxVertices);
        for (uint32_t i = 0; i < n; ++i)
            vertices_[i] = {points[start + i].x, points[start + i].y, 0, 0, c};
        stripCount_ = int(n);
        DrawPending();
        if (start + n == count) return;
    }
}

void RenderOpenGL::SetClipRect(const Rect* rect)
{
    DrawPending();
    if (!rect) {
        glDisable(GL_SCISSOR_TEST);
        clip_ = {0, 0, float(viewportWidth_), float(viewportHeight_)};
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    // GL scissor y counts from the bottom: in a 600-pixel viewport, a rect at y 100 with height 50
    // gives 450.
    glScissor(GLint(rect->x), GLint(viewportHeight_) - GLint(rect->y + rect->height),
              GLsizei(rect->width), GLsizei(rect->height));
    clip_ = *rect;
}

void RenderOpenGL::SetViewport(uint32_t width, uint32_t height)
{
    DrawPending();
    viewportWidth_ = width;
    viewportHeight_ = height;
    glViewport(0, 0, GLsizei(width), GLsizei(height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Top is 0 and bottom is the height, so y grows downwards in window pixels.
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

uint32_t RenderOpenGL::GetMaxTextureSize()
{
    // Queried once and cached; a query that yields nothing leaves 0, so it is tried again on the
    // next call.
    if (maxTextureSize_ == 0) {
        GLint size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        maxTextureSize_ = size > 0 ? uint32_t(size) : 0;
    }
    return maxTextureSize_;
}

}  // namespace UI
