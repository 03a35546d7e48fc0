/*
 * Finds a font file through fontconfig from a family name and weight, opens it as a FreeType face
 * at one pixel size, and serves face metrics and 8-bit coverage bitmaps per character.
 * GetGlyphMetrics and RenderGlyph each load the character again into the face's single glyph slot,
 * and every load replaces that slot's contents. Callers size the destination from byteCount and
 * then render. FreeType's sizes come in 26.6 fixed point and are divided by 64 here.
 */
#include "ui/linux/LinuxGlyphRender.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <stdexcept>

namespace UI {
namespace {

constexpr int kBoldWeight = 200;
constexpr int kRegularWeight = 80;

// The file name is copied out before the match is destroyed, which frees the string.
std::string MatchFontFile(const char* family, bool bold)
{
    // Each call initialises and finalises fontconfig itself, so nothing has to be set up before
    // it.
    FcInit();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? kBoldWeight : kRegularWeight);
    // Configuration substitutions and then the defaults fill in the pattern before matching, in
    // the order fontconfig expects.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    std::string file;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch && name)
            file = reinterpret_cast<const char*>(name);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcFini();
    return file;
}

// One row of a rendered bitmap as coverage bytes; 1-bit strikes become 0 or 255.
void CopyRow(const FT_Bitmap& bitmap, const uint8_t* src, uint8_t* dst, unsigned width)
{
    switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_GRAY:
        std::memcpy(dst, src, width);
        return;
    case FT_PIXEL_MODE_MONO:
        // Bits run from the most significant bit of each byte: pixel 9 is bit 6 of byte 1.
        for (unsigned x = 0; x < width; ++x) dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        return;
    // Any other pixel mode yields a blank row rather than misread bytes.
    default:
        std::memset(dst, 0, width);
    }
}

}  // namespace

LinuxGlyphRender::LinuxGlyphRender(const char* family, int pixelSize, bool bold) : family_(family)
{
    file_ = MatchFontFile(family, bold);
    // This is checked before FreeType starts, so this failure has nothing to release.
    if (file_.empty()) throw std::runtime_error("font not found");
    if (FT_Init_FreeType(&library_) != 0) {
        library_ = nullptr;
        throw std::runtime_error("failed to initialize FreeType");
    }
    // The destructor does not run for a constructor that throws: the library goes here.
    auto fail = [this](const char* text) {
        // FT_Done_FreeType also discards any face already created from the library, so a face
        // opened before the size call failed goes with it.
        FT_Done_FreeType(library_);
        library_ = nullptr;
        throw std::runtime_error(text);
    };
    if (FT_New_Face(library_, file_.c_str(), 0, &face_) != 0) fail("failed to load font face");
    if (FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixelSize)) != 0) fail("failed to set font size");
}

LinuxGlyphRender::~LinuxGlyphRender()
{
    if (library_) FT_Done_FreeType(library_);
}

void LinuxGlyphRender::GetMetrics(FaceMetrics& metrics)
{
    // The 26.6 values are truncated to whole pixels: a height of 1216 gives 19.
    metrics.lineHeight = int32_t(face_->size->metrics.height / 64);
    metrics.ascender = int32_t(face_->size->metrics.ascender / 64);
}

int32_t LinuxGlyphRender::GetKerning(uint32_t, uint32_t)
{
    return 0;
}

void LinuxGlyphRender::LoadGlyph(uint32_t character)
{
    // Outlines only, so that every glyph renders to 8-bit coverage; a face without outlines
    // falls back to its bitmap strikes.
    if (FT_Load_Char(face_, character, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) == 0) return;
    // The second try drops NO_BITMAP, and only its failure throws.
    if (FT_Load_Char(face_, character, FT_LOAD_RENDER) != 0)
        throw std::runtime_error("failed to load glyph");
}

void LinuxGlyphRender::GetGlyphMetrics(uint32_t character, GlyphMetrics& metrics)
{
    LoadGlyph(character);
    const FT_GlyphSlot slot = face_->glyph;
    metrics.width = int32_t(slot->bitmap.width);
    metrics.height = int32_t(slot->bitmap.rows);
    metrics.left = slot->bitmap_left;
    metrics.top = slot->bitmap_top;
    metrics.advanceX = int32_t(slot->advance.x / 64);
    metrics.advanceY = int32_t(slot->advance.y / 64);
    metrics.byteCount = size_t(metrics.width) * size_t(metrics.height);
}

void LinuxGlyphRender::RenderGlyph(uint32_t character, uint8_t* destination, size_t size)
{
    LoadGlyph(character);
    const FT_Bitmap& bitmap = face_->glyph->bitmap;
    const unsigned width = bitmap.width;
    const unsigned rows = bitmap.rows;
    if (width == 0 || rows == 0) return;
    // A negative pitch means the rows flow upwards from the buffer's start.
    const uint8_t* top = bitmap.buffer;
    // Example: a pitch of -12 over 4 rows moves top 36 bytes forward, to the top row's memory;
    // adding the pitch per row then steps back through the buffer.
    if (top && bitmap.pitch < 0) top -= ptrdiff_t(bitmap.pitch) * (rows - 1);
    for (unsigned row = 0; row < rows; ++row) {
        // A destination too small for the next row has its remaining bytes zeroed, and the rest is
        // dropped: width 10, 3 rows and size 25 copy two rows and zero the last 5 bytes.
        if (size < width) {
            std::memset(destination, 0, size);
            return;
        }
        if (top)
            CopyRow(bitmap, top + ptrdiff_t(bitmap.pitch) * row, destination, width);
        else
            std::memset(destination, 0, width);
        destination += width;
        size -= width;
    }
}

std::shared_ptr<IGlyphRender> CreateLinuxGlyphRender(const char* family, int pixelSize, bool bold)
{
    return std::make_shared<LinuxGlyphRender>(family, pixelSize, bold);
}

}  // namespace UI
