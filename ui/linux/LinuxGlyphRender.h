#pragma once
// Glyphs from the font file that fontconfig matches to a family and weight, rasterised by
// FreeType into 8-bit coverage at a pixel size. One FreeType library per rasteriser.
#include "ui/IGlyphRender.h"

#include <memory>
#include <string>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace UI {

class LinuxGlyphRender : public IGlyphRender {
public:
    // Throws std::runtime_error: "font not found" (no match or no file), "failed to
    // initialize FreeType", "failed to load font face", "failed to set font size".
    LinuxGlyphRender(const char* family, int pixelSize, bool bold);
    ~LinuxGlyphRender() override;
    LinuxGlyphRender(const LinuxGlyphRender&) = delete;
    LinuxGlyphRender& operator=(const LinuxGlyphRender&) = delete;

    void GetMetrics(FaceMetrics& metrics) override;
    int32_t GetKerning(uint32_t previous, uint32_t character) override;
    void GetGlyphMetrics(uint32_t character, GlyphMetrics& metrics) override;
    void RenderGlyph(uint32_t character, uint8_t* destination, size_t size) override;

    // The font file fontconfig chose.
    const std::string& GetFile() const { return file_; }

private:
    // Loads and renders the character into the face's glyph slot; throws "failed to load
    // glyph".
    void LoadGlyph(uint32_t character);

    FT_LibraryRec_* library_ = nullptr;
    FT_FaceRec_* face_ = nullptr;
    std::string family_;
    std::string file_;
};

std::shared_ptr<IGlyphRender> CreateLinuxGlyphRender(const char* family, int pixelSize, bool bold);

}  // namespace UI
