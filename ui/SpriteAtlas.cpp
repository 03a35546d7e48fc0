/*
 * Keeps image sheets, the sprites cut from them and a name index. Each sprite entry points at its
 * sheet and at its first rectangle: the centres of all its frames come first, followed for
 * nine-patch sprites by eight border pieces per frame, and middles holds one colour per rectangle
 * in the same order. The constructor registers a checker sheet as sprite 0. AddSheet appends
 * sheets and sprites, making a texture when a renderer is attached, and AttachRenderer makes or
 * deletes every sheet's texture.
 */
#include "ui/SpriteAtlas.h"

#include "ui/CheckerImage.h"
#include "ui/IRender.h"

#include <algorithm>
#include <cstdio>

namespace UI {
namespace {

bool IsNinePatch(const SpriteMargins& m)
{
    // Any non-zero margin makes a sprite a nine-patch.
    return m.left || m.top || m.right || m.bottom;
}

// The centre is taken by value: it lives in the vector that grows.
void AppendBorderPieces(std::vector<Rect>& rects, const Rect c, const SpriteMargins& m)
{
    const float l = m.left, t = m.top, r = m.right, b = m.bottom;
    // E.g. a centre (10, 10, 20, 20) with all margins 4 gives the left edge (6, 10, 4, 20) and the
    // top-left corner (6, 6, 4, 4).
    rects.push_back({c.x - l, c.y, l, c.height});
    rects.push_back({c.x + c.width, c.y, r, c.height});
    rects.push_back({c.x, c.y - t, c.width, t});
    rects.push_back({c.x, c.y + c.height, c.width, b});
    rects.push_back({c.x - l, c.y - t, l, t});
    rects.push_back({c.x + c.width, c.y - t, r, t});
    rects.push_back({c.x + c.width, c.y + c.height, r, b});
    rects.push_back({c.x - l, c.y + c.height, l, b});
}

// The pixel in the middle of each rectangle, which lies within the acquired image.
void ReadMiddles(SpriteSheet& sheet)
{
    const Image& image = *sheet.image;
    const uint8_t* pixels = image.GetPixels();
    sheet.middles.clear();
    for (const Rect& r : sheet.rects) {
        // Clamping keeps the read inside the image for rectangles that reach past it; e.g. a
        // rectangle (0, 0, 4, 4) samples pixel (2, 2).
        const uint32_t x = std::min(uint32_t(std::max(r.x + r.width * 0.5f, 0.0f)),
                                    std::max(image.GetWidth(), 1u) - 1);
        const uint32_t y = std::min(uint32_t(std::max(r.y + r.height * 0.5f, 0.0f)),
                                    std::max(image.GetHeight(), 1u) - 1);
        // Pixels are four bytes each in rows of image width; byte 0 lands in the lowest bits,
        // giving 0xAABBGGRR for RGBA bytes. Without pixel data the colour is 0.
        const uint8_t* p = pixels ? pixels + (size_t(y) * image.GetWidth() + x) * 4 : nullptr;
        sheet.middles.push_back(p ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                        uint32_t(p[3]) << 24
                                  : 0);
    }
}

}  // namespace

SpriteAtlas::SpriteAtlas()
{
    SpriteSheet checker;
    checker.image = std::make_shared<CheckerImage>();
    checker.rects.push_back(
        {0, 0, float(checker.image->GetWidth()), float(checker.image->GetHeight())});
    {
        // The middles are read while the image is acquired, and the scope ends the acquisition
        // before the sheet is stored.
        ImageAcquisition acquired(*checker.image);
        ReadMiddles(checker);
    }
    sheets_.push_back(std::move(checker));
    // The default entry becomes sprite 0 (sheet 0, rectangle 0, one frame, no nine-patch). It has
    // no name, so it is reached through Find only for unknown names.
    sprites_.push_back(SpriteEntry());
}

void SpriteAtlas::AddSheet(std::shared_ptr<Image> image, const SpriteRecord* rows, size_t count)
{
    if (!image) return;
    // The acquisition is held for the whole call, so ReadMiddles below sees the pixels.
    ImageAcquisition acquired(*image);
    SpriteSheet sheet;
    sheet.image = std::move(image);
    // The sheet is appended only at the end, so its index is the current count.
    const uint32_t sheetIndex = uint32_t(sheets_.size());
    for (size_t i = 0; i < count; ++i) {
        const SpriteRecord& row = rows[i];
        const SpriteMargins& m = row.margins;
        SpriteEntry entry;
        entry.sheet = sheetIndex;
        entry.firstRect = uint32_t(sheet.rects.size());
        entry.frameCount = row.columns * row.rows;
        entry.ninePatch = IsNinePatch(m);
        // Each frame is an equal cell of the record's region, with the margins cut off to leave
        // the centre; e.g. x0 0, x1 64, 4 columns and side margins 3 give cells 16 wide and
        // centres 10 wide at x 3, 19, 35 and 51.
        const float fw = float(row.x1 - row.x0) / float(row.columns);
        const float fh = float(row.y1 - row.y0) / float(row.rows);
        for (uint32_t r = 0; r < row.rows; ++r)
            for (uint32_t c = 0; c < row.columns; ++c)
                sheet.rects.push_back({row.x0 + float(c) * fw + m.left,
                                       row.y0 + float(r) * fh + m.top, fw - m.left - m.right,
                                       fh - m.top - m.bottom});
        // Border pieces follow all of this sprite's centres, so the pieces of frame f start at
        // firstRect + frameCount + 8f, where GetFrame looks for them.
        if (entry.ninePatch)
            for (uint32_t f = 0; f < entry.frameCount; ++f)
                AppendBorderPieces(sheet.rects, sheet.rects[entry.firstRect + f], m);
        names_.emplace(row.name, int(sprites_.size()));
        sprites_.push_back(entry);
    }
    ReadMiddles(sheet);
    // The texture id is set on the local sheet before it is moved into sheets_.
    if (render_) MakeTexture(sheet);
    sheets_.push_back(std::move(sheet));
}

int SpriteAtlas::Find(const char* name) const
{
    const auto found = names_.find(name);
    if (found != names_.end()) return found->second;
    std::printf("warning: sprite '%s' not found\n", name);
    return kCheckerSprite;
}

SpriteFrame SpriteAtlas::GetFrame(int sprite, int frame) const
{
    const SpriteEntry& entry = sprites_[size_t(sprite)];
    const std::vector<Rect>& rects = sheets_[entry.sheet].rects;
    SpriteFrame out;
    // No bounds checks: sprite and frame must be valid for this entry.
    const Rect& centre = rects[entry.firstRect + uint32_t(frame)];
    out.width = centre.width;
    out.height = centre.height;
    if (entry.ninePatch) {
        const size_t b = entry.firstRect + entry.frameCount + kPiecesPerFrame * uint32_t(frame);
        // The margins are read back from the border pieces: the edge widths for left and right,
        // the edge heights for top and bottom.
        out.left = rects[b].width;
        out.right = rects[b + 1].width;
        out.top = rects[b + 2].height;
        out.bottom = rects[b + 3].height;
    }
    return out;
}

uint32_t SpriteAtlas::GetCentreColor(int sprite, int frame) const
{
    const SpriteEntry& entry = sprites_[size_t(sprite)];
    return sheets_[entry.sheet].middles[entry.firstRect + uint32_t(frame)];
}

void SpriteAtlas::MakeTexture(SpriteSheet& sheet)
{
    sheet.textureId =
        int(render_->CreateTexture(*sheet.image, sheet.rects.data(), uint32_t(sheet.rects.size())));
}

void SpriteAtlas::AttachRenderer(IRender* render)
{
    if (render) {
        render_ = render;
        for (SpriteSheet& sheet : sheets_) MakeTexture(sheet);
        return;
    }
    for (SpriteSheet& sheet : sheets_) {
        // Textures are deleted through the renderer that made them before it is forgotten.
        if (render_ && sheet.textureId != -1) render_->DeleteTexture(uint32_t(sheet.textureId));
        sheet.textureId = -1;
    }
    render_ = nullptr;
}

}  // namespace UI
