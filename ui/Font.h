#pragma once
// A font: glyphs rasterised on demand into one growing RGBA page (white, coverage in alpha)
// that is uploaded as one texture, so all text of a font goes into one renderer batch.
#include "ui/Geometry.h"
#include "ui/IGlyphRender.h"
#include "ui/Image.h"
#include "ui/SkylinePacker.h"
#include "ui/TextLayout.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace UI {

class IRender;
class ISystemLayer;

struct Glyph {
    uint32_t rectIndex = 0;
    float advance = 0;
    float width = 0;
    float height = 0;
    float left = 0;    // pen to the bitmap's left edge
    float negTop = 0;  // minus the distance from the baseline up to the bitmap's top row
};

class Font : public Image {
public:
    static constexpr uint32_t kInitialPageSize = 128;

    // Rasterises the preload text at once; null preloads U+0020 to U+007F.
    Font(std::shared_ptr<IGlyphRender> rasteriser, const wchar_t* preload);
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The page is always resident.
    void Acquire() override {}
    void Release() override {}
    const uint8_t* GetPixels() const override { return page_.empty() ? nullptr : page_.data(); }
    uint32_t GetWidth() const override { return pageWidth_; }
    uint32_t GetHeight() const override { return pageHeight_; }

    float GetLineHeight() const { return float(lineHeight_); }
    float GetAscender() const { return float(ascender_); }

    // Lays the text out on one line (newline and tab are ordinary characters), rasterising
    // glyphs it has not seen yet. Rasteriser errors pass on.
    void LayoutText(const std::wstring& text, TextLayout& out);
    TextLayout LayoutText(const std::wstring& text);

    // The page's texture, made first when there is none; a renderer must be attached.
    uint32_t GetTexture();
    void AttachRenderer(IRender* render);
    void ReleaseTexture();
    const wchar_t* GetCachedCharacters() const { return cached_.c_str(); }
    const std::vector<Rect>& GetGlyphRects() const { return rects_; }

    // Where to report that the page outgrew what the renderer can upload (once).
    void SetDiagnostics(ISystemLayer* diagnostics) { diagnostics_ = diagnostics; }
    // Takes over the other font's whole state (its own texture deleted first); the other
    // font is left empty. Used when a name is registered again.
    void TakeStateFrom(Font& other);

private:
    const Glyph& FindOrAddGlyph(wchar_t c);
    void GrowPage();
    void CheckTextureLimit();

    SkylinePacker packer_;
    std::shared_ptr<IGlyphRender> rasteriser_;
    std::wstring cached_;
    IRender* render_ = nullptr;
    std::unordered_map<int32_t, Glyph> glyphs_;
    std::vector<Rect> rects_;
    uint32_t pageWidth_ = kInitialPageSize;
    uint32_t pageHeight_ = kInitialPageSize;
    std::vector<uint8_t> page_;
    int textureId_ = -1;
    uint32_t lineHeight_ = 0;
    uint32_t ascender_ = 0;
    ISystemLayer* diagnostics_ = nullptr;
    bool limitReported_ = false;
    std::vector<uint8_t> coverage_;  // scratch: one glyph's bitmap
    std::wstring reordered_;         // scratch: the text in display order
};

}  // namespace UI
