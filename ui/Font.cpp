/*
 * Turns text into positioned glyph quads for one font. Each new character is rasterised once
 * through the IGlyphRender and its bitmap is packed into a single RGBA page. LayoutText puts the
 * text in display order and asks FindOrAddGlyph for each character. FindOrAddGlyph serves cached
 * glyphs, or finds room with the SkylinePacker, doubling the page through GrowPage until the glyph
 * fits, and writes its coverage as white with alpha. A change to the page drops the renderer
 * texture, and GetTexture rebuilds it lazily from page_ and rects_. TakeStateFrom moves a font's
 * whole state into another object, so pointers to that object stay valid.
 */
#include "ui/Font.h"

#include "ui/IRender.h"
#include "ui/ISystemLayer.h"
#include "ui/TextDirection.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace UI {
namespace {

constexpr wchar_t kFirstPreloaded = 0x20;
constexpr wchar_t kLastPreloaded = 0x7F;

// Builds the 96 characters from space through 0x7F, used when the constructor is given a null
// preload.
std::wstring DefaultPreload()
{
    std::wstring text;
    for (wchar_t c = kFirstPreloaded; c <= kLastPreloaded; ++c) text += c;
    return text;
}

// Clamps metrics reported as negative to 0 so they can be stored unsigned.
uint32_t NonNegative(int32_t v)
{
    return v > 0 ? uint32_t(v) : 0;
}

}  // namespace

// page_ is sized from pageWidth_ and pageHeight_, which the header declares before it, so both are
// already set: 128 × 128 × 4 = 65536 zeroed bytes.
Font::Font(std::shared_ptr<IGlyphRender> rasteriser, const wchar_t* preload)
    : rasteriser_(std::move(rasteriser)),
      page_(size_t(pageWidth_) * pageHeight_ * 4, 0)
{
    FaceMetrics metrics;
    rasteriser_->GetMetrics(metrics);
    lineHeight_ = NonNegative(metrics.lineHeight);
    ascender_ = NonNegative(metrics.ascender);
    packer_.Extend(pageWidth_, pageHeight_);
    TextLayout discarded;
    // Rasterising the preload set now puts those glyphs on the page before the first texture is
    // made; the layout itself is thrown away.
    LayoutText(preload ? std::wstring(preload) : DefaultPreload(), discarded);
}

TextLayout Font::LayoutText(const std::wstring& text)
{
    TextLayout out;
    LayoutText(text, out);
    return out;
}

void Font::LayoutText(const std::wstring& text, TextLayout& out)
{
    // reordered_ is member scratch, reused across calls instead of a fresh string each time.
    reordered_.assign(text);
    ReorderRightToLeft(reordered_);
    out.font = this;
    out.quads.clear();
    out.quads.reserve(reordered_.size());
    float pen = 0;
    for (size_t i = 0; i < reordered_.size(); ++i) {
        const wchar_t c = reordered_[i];
        const Glyph& glyph = FindOrAddGlyph(c);
        GlyphQuad quad;
        quad.rectIndex = glyph.rectIndex;
        quad.x = pen + glyph.left;
        // Adding negTop (minus the glyph's top) puts the baseline ascender_ pixels below the
        // line's top: ascender 12 and top 9 give y = 3.
        quad.y = float(ascender_) + glyph.negTop;
        quad.width = glyph.width;
        quad.height = glyph.height;
        quad.penAfter = pen + glyph.advance;
        out.quads.push_back(quad);
        pen += glyph.advance;
        // Kerning is added between each pair of neighbours in display order and never after the
        // last glyph, so the width ends at the last advance.
        if (i + 1 < reordered_.size())
            pen += float(rasteriser_->GetKerning(uint32_t(c), uint32_t(reordered_[i + 1])));
    }
    out.width = pen;
    out.height = float(lineHeight_);
}

const Glyph& Font::FindOrAddGlyph(wchar_t c)
{
    const auto found = glyphs_.find(int32_t(c));
    if (found != glyphs_.end()) return found->second;

    // A new glyph changes the page and rects_, so the uploaded texture is dropped and the next
    // GetTexture builds a new one.
    ReleaseTexture();  // the page is about to change
    GlyphMetrics metrics;
    rasteriser_->GetGlyphMetrics(uint32_t(c), metrics);
    const uint32_t width = NonNegative(metrics.width);
    const uint32_t height = NonNegative(metrics.height);
    std::optional<SkylinePacker::Position> place;
    while (!(place = packer_.Allocate(width, height))) GrowPage();
    rects_.push_back({float(place->x), float(place->y), float(width), float(height)});

    if (metrics.byteCount != 0) {
        coverage_.assign(metrics.byteCount, 0);
        rasteriser_->RenderGlyph(uint32_t(c), coverage_.data(), coverage_.size());
        // Limits the copy to the rows the returned bitmap actually holds; a width of 0 divides by
        // 1 instead.
        const size_t rows = std::min<size_t>(height, coverage_.size() / std::max(width, 1u));
        for (size_t row = 0; row < rows; ++row) {
            uint8_t* dst = page_.data() + ((place->y + row) * pageWidth_ + place->x) * 4;
            for (size_t col = 0; col < width; ++col, dst += 4) {
                dst[0] = dst[1] = dst[2] = 255;
                dst[3] = coverage_[row * width + col];
            }
        }
    }

    Glyph glyph;
    // cached_ and rects_ each grow by one per new glyph, so this index is both the character's
    // position in cached_ and its entry in rects_.
    glyph.rectIndex = uint32_t(cached_.size());
    glyph.advance = float(metrics.advanceX);
    glyph.width = float(width);
    glyph.height = float(height);
    glyph.left = float(metrics.left);
    glyph.negTop = -float(metrics.top);
    cached_ += c;
    // Elements of an unordered_map keep their address through later insertions, so the returned
    // reference stays valid.
    return glyphs_.emplace(int32_t(c), glyph).first->second;
}

void Font::GrowPage()
{
    const uint32_t oldWidth = pageWidth_, oldHeight = pageHeight_;
    std::vector<uint8_t> grown(size_t(oldWidth) * 2 * oldHeight * 2 * 4, 0);
    // Rows are copied into the top-left quarter of the doubled page, so existing glyph rects keep
    // their coordinates. From 128 wide, row r moves from byte r·512 to r·1024.
    for (uint32_t row = 0; row < oldHeight; ++row)
        std::memcpy(grown.data() + size_t(row) * oldWidth * 8,
                    page_.data() + size_t(row) * oldWidth * 4, size_t(oldWidth) * 4);
    page_.swap(grown);
    packer_.Extend(oldWidth, oldHeight);
    pageWidth_ = oldWidth * 2;
    pageHeight_ = oldHeight * 2;
}

void Font::CheckTextureLimit()
{
    // The warning is written at most once per font, even when no diagnostics sink is set.
    if (limitReported_) return;
    const uint32_t limit = render_->GetMaxTextureSize();
    // A limit of 0 is treated as no limit.
    if (limit == 0 || (pageWidth_ <= limit && pageHeight_ <= limit)) return;
    limitReported_ = true;
    if (!diagnostics_) return;
    const std::string text = "warning: a glyph page of " + std::to_string(pageWidth_) + " x " +
                             std::to_string(pageHeight_) +
                             " pixels exceeds the renderer's texture limit of " +
                             std::to_string(limit) + "; text of this font may not show\n";
    diagnostics_->WriteDiagnostic(text.c_str());
}

uint32_t Font::GetTexture()
{
    if (textureId_ == -1 && render_) {
        CheckTextureLimit();
        textureId_ = int(render_->CreateTexture(*this, rects_.empty() ? nullptr : rects_.data(),
                                                uint32_t(rects_.size())));
    }
    return uint32_t(textureId_);
}

void Font::AttachRenderer(IRender* render)
{
    ReleaseTexture();
    render_ = render;
}

void Font::ReleaseTexture()
{
    if (!render_ || textureId_ == -1) return;
    render_->DeleteTexture(uint32_t(textureId_));
    textureId_ = -1;
}

void Font::TakeStateFrom(Font& other)
{
    // This font's texture belongs to its own renderer, so it is deleted before render_ is
    // overwritten.
    ReleaseTexture();
    packer_ = std::move(other.packer_);
    rasteriser_ = std::move(other.rasteriser_);
    cached_ = std::move(other.cached_);
    render_ = other.render_;
    glyphs_ = std::move(other.glyphs_);
    rects_ = std::move(other.rects_);
    pageWidth_ = other.pageWidth_;
    pageHeight_ = other.pageHeight_;
    page_ = std::move(other.page_);
    textureId_ = other.textureId_;
    lineHeight_ = other.lineHeight_;
    ascender_ = other.ascender_;
    diagnostics_ = other.diagnostics_;
    limitReported_ = other.limitReported_;
    // Clearing the other font's renderer and texture id makes a later ReleaseTexture on it leave
    // alone the texture this font now uses.
    other.render_ = nullptr;
    other.textureId_ = -1;
}

}  // namespace UI
