#pragma once
// A UI::IRender that draws nothing and records every call: textures (with a copy of their
// pixels), quads, strips, clips and viewports, and batch statistics counted like the GL
// renderer's (one draw call per texture change, per flush with pending quads, per strip).
#include "ui/IRender.h"
#include "ui/Image.h"

#include <cstring>
#include <optional>
#include <vector>

namespace test {

class RecordingRender : public UI::IRender {
public:
    struct Texture {
        uint32_t width = 0;
        uint32_t height = 0;
        std::vector<UI::Rect> rects;
        std::vector<uint8_t> pixels;  // RGBA as read at creation
        bool live = true;
    };
    struct Quad {
        UI::Rect rect;
        uint32_t color;
        uint32_t slot;
        uint32_t index;
        std::optional<UI::Rect> clip;  // in force when it was drawn (nullopt: none)
    };
    struct Strip {
        std::vector<UI::Vec2> points;
        uint32_t color;
    };

    uint32_t CreateTexture(UI::Image& image, const UI::Rect* rects, uint32_t count) override
    {
        UI::ImageAcquisition acquired(image);
        Texture t;
        t.width = image.GetWidth();
        t.height = image.GetHeight();
        t.rects.assign(rects, rects + count);
        const size_t bytes = size_t(t.width) * t.height * 4;
        if (image.GetPixels()) t.pixels.assign(image.GetPixels(), image.GetPixels() + bytes);
        textures.push_back(std::move(t));
        return uint32_t(textures.size() - 1);
    }
    void DeleteTexture(uint32_t slot) override
    {
        textures.at(slot).live = false;
        deleted.push_back(slot);
    }
    void BeginFrame() override
    {
        ++beginFrames;
        stats_ = UI::FrameStats();
        pending_ = false;
    }
    void Flush() override
    {
        ++flushes;
        EndBatch();
    }
    void DrawQuad(const UI::Rect& rect, uint32_t color, uint32_t slot, uint32_t index) override
    {
        if (pending_ && slot != batchSlot_) EndBatch();
        pending_ = true;
        batchSlot_ = slot;
        ++stats_.quads;
        quads.push_back({rect, color, slot, index, CurrentClip()});
    }
    void DrawStrip(const UI::Vec2* points, uint32_t count, uint32_t color) override
    {
        EndBatch();
        Strip strip{TakeSpare(), color};
        strip.points.assign(points, points + count);
        strips.push_back(std::move(strip));
        if (count >= 3) stats_.stripTriangles += count - 2;
        ++stats_.drawCalls;
    }
    void SetClipRect(const UI::Rect* rect) override
    {
        EndBatch();
        clips.push_back(rect ? std::optional<UI::Rect>(*rect) : std::nullopt);
    }
    void SetViewport(uint32_t width, uint32_t height) override
    {
        EndBatch();
        viewport = {float(width), float(height)};
    }
    bool GetCreationFlag() const override { return false; }
    void GetFrameStats(UI::FrameStats& out) const override { out = stats_; }
    uint32_t GetMaxTextureSize() override { return maxTextureSize; }

    // The clip in force (nullopt: none).
    std::optional<UI::Rect> CurrentClip() const
    {
        return clips.empty() ? std::nullopt : clips.back();
    }
    UI::FrameStats Stats() const { return stats_; }
    // Forgets the recorded drawing (textures stay). The strips' storage is kept for the next
    // frame, so that recording a frame like the last one allocates nothing and the benchmarks
    // that paint through this renderer measure the painting, not the heap.
    void ClearDrawing()
    {
        quads.clear();
        for (Strip& strip : strips) spare_.push_back(std::move(strip.points));
        strips.clear();
        clips.clear();
    }

    std::vector<Texture> textures;  // by slot; slots are never reused here
    std::vector<uint32_t> deleted;
    std::vector<Quad> quads;
    std::vector<Strip> strips;
    std::vector<std::optional<UI::Rect>> clips;
    UI::Vec2 viewport;
    int beginFrames = 0;
    int flushes = 0;
    uint32_t maxTextureSize = 0;  // what GetMaxTextureSize answers; 0: not known

private:
    void EndBatch()
    {
        if (pending_) ++stats_.drawCalls;
        pending_ = false;
    }
    std::vector<UI::Vec2> TakeSpare()
    {
        if (spare_.empty()) return {};
        std::vector<UI::Vec2> points = std::move(spare_.back());
        spare_.pop_back();
        return points;
    }

    UI::FrameStats stats_;
    std::vector<std::vector<UI::Vec2>> spare_;
    bool pending_ = false;
    uint32_t batchSlot_ = 0;
};

}  // namespace test
