/*
 * Checks a glyph renderer that picks a font file by family name. It compares the face metrics
 * against the same file opened directly with FreeType at the same pixel size. It also checks that
 * bold and unknown families resolve to installed files, that a blank glyph has an advance but no
 * bitmap, and that rendering into a buffer that is too short keeps only whole rows.
 */
#include "ui/linux/LinuxGlyphRender.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <vector>

namespace {

// fonts-dejavu-core is on every machine the tests run on.
constexpr const char* kFamily = "DejaVu Sans";

TEST(LinuxGlyphRender, FaceMetricsAreTheScaledFaceMetricsInWholePixels)
{
    UI::LinuxGlyphRender glyphs(kFamily, 14, false);
    EXPECT_NE(glyphs.GetFile().find("DejaVuSans.ttf"), std::string::npos) << glyphs.GetFile();
    UI::FaceMetrics metrics;
    glyphs.GetMetrics(metrics);

    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, glyphs.GetFile().c_str(), 0, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, 14);
    // FreeType size metrics are 26.6 fixed point, so dividing by 64 truncates them to whole
    // pixels, which is what GetMetrics must report.
    EXPECT_EQ(metrics.lineHeight, face->size->metrics.height / 64);
    EXPECT_EQ(metrics.ascender, face->size->metrics.ascender / 64);
    FT_Done_FreeType(library);
    EXPECT_GT(metrics.lineHeight, 14);
}

TEST(LinuxGlyphRender, BoldAsksForTheBoldWeight)
{
    UI::LinuxGlyphRender bold(kFamily, 14, true);
    EXPECT_NE(bold.GetFile().find("Bold"), std::string::npos) << bold.GetFile();
}

TEST(LinuxGlyphRender, UnknownFamilyFallsBackToAnInstalledFont)
{
    // The family is not expected to be installed; a positive advance for 'A' shows that some other
    // font was loaded in its place.
    auto glyphs = UI::CreateLinuxGlyphRender("Ubuntu Mono", 14, false);
    UI::GlyphMetrics m;
    glyphs->GetGlyphMetrics('A', m);
    EXPECT_GT(m.advanceX, 0);
}

TEST(LinuxGlyphRender, SpaceHasAnAdvanceButNoBitmap)
{
    UI::LinuxGlyphRender glyphs(kFamily, 14, false);
    UI::GlyphMetrics m;
    glyphs.GetGlyphMetrics(' ', m);
    EXPECT_EQ(m.width, 0);
    EXPECT_EQ(m.height, 0);
    EXPECT_EQ(m.byteCount, 0u);
    EXPECT_GT(m.advanceX, 0);
    uint8_t untouched[4] = {7, 7, 7, 7};
    // A glyph with no bitmap must leave the destination untouched, so the 7s survive.
    glyphs.RenderGlyph(' ', untouched, sizeof untouched);
    EXPECT_EQ(untouched[0], 7);
    for (uint32_t a = 'a'; a <= 'z'; ++a) EXPECT_EQ(glyphs.GetKerning(a, 'V'), 0);
}

TEST(LinuxGlyphRender, ShortDestinationGetsWholeRowsAndAZeroedRest)
{
    UI::LinuxGlyphRender glyphs(kFamily, 14, false);
    UI::GlyphMetrics m;
    glyphs.GetGlyphMetrics('W', m);
    ASSERT_GT(m.width, 2);
    ASSERT_GT(m.height, 1);
    EXPECT_EQ(m.byteCount, size_t(m.width) * size_t(m.height));
    EXPECT_GT(m.top, 0);

    std::vector<uint8_t> full(m.byteCount, 0);
    glyphs.RenderGlyph('W', full.data(), full.size());
    size_t covered = 0;
    for (uint8_t v : full) covered += v != 0;
    EXPECT_GT(covered, m.byteCount / 8);  // 8-bit coverage of an outline glyph

    // The buffer is two bytes short. Since width is above 2, the last row no longer fits whole.
    // For example, width 12 and height 10 give 120 bytes and a 118-byte buffer: bytes 0..107 must
    // match the full render, and bytes 108..117 must be zero instead of the 0xAA fill.
    std::vector<uint8_t> shorter(m.byteCount - 2, 0xAA);
    glyphs.RenderGlyph('W', shorter.data(), shorter.size());
    const size_t lastRow = size_t(m.width) * size_t(m.height - 1);
    EXPECT_TRUE(std::equal(shorter.begin(), shorter.begin() + lastRow, full.begin()));
    for (size_t i = lastRow; i < shorter.size(); ++i) EXPECT_EQ(shorter[i], 0) << i;
}

}  // namespace
