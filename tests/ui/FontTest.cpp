/*
 * Exercises UI::Font, which rasterises characters from a shared glyph renderer into an RGBA atlas
 * page and lays text out as quads over that page, and UI::FontRegistry, which keeps fonts by name.
 * Each test builds a font over a FixedGlyphRender stub whose per-character metrics, kerning and
 * coverage can be overridden, then checks the cached characters, glyph rects, pixels or layout
 * quads. Laying out a character not yet cached rasterises it, grows the page when it is full and,
 * with a RecordingRender attached, deletes the uploaded texture so that the next GetTexture
 * uploads a new one.
 */
#include "ui/Font.h"

#include "tests/support/FakeSystemLayer.h"
#include "tests/support/FixedGlyphRender.h"
#include "tests/support/RecordingRender.h"
#include "ui/FontRegistry.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

using test::FixedGlyphRender;

// Metrics for a solid w-by-h glyph sitting wholly above the baseline (top equals height),
// advancing the pen by its width, with one coverage byte per pixel.
UI::GlyphMetrics Box(int w, int h)
{
    UI::GlyphMetrics m;
    m.width = w;
    m.height = h;
    m.top = h;
    m.advanceX = w;
    m.byteCount = size_t(w) * size_t(h);
    return m;
}

// Reads the fourth byte of the RGBA pixel at (x, y) in rows of GetWidth() pixels. For example, (2,
// 1) on a 128-wide page is byte (128 + 2) * 4 + 3 = 523.
uint8_t AlphaAt(const UI::Font& font, uint32_t x, uint32_t y)
{
    return font.GetPixels()[(size_t(y) * font.GetWidth() + x) * 4 + 3];
}

TEST(Font, PreloadsPrintableAsciiByDefault)
{
    auto glyphs = std::make_shared<FixedGlyphRender>(14);
    UI::Font font(glyphs, nullptr);
    std::wstring expected;
    // 0x20 through 0x7F inclusive is 96 characters, which matches the 96 metric calls checked
    // below, so each preloaded glyph is measured exactly once.
    for (wchar_t c = 0x20; c <= 0x7F; ++c) expected += c;
    EXPECT_EQ(std::wstring(font.GetCachedCharacters()), expected);
    EXPECT_EQ(glyphs->metricCalls, 96);
    EXPECT_FLOAT_EQ(font.GetLineHeight(), 14);
    EXPECT_FLOAT_EQ(font.GetAscender(), 10);
    EXPECT_EQ(font.GetWidth(), 128u);

    // A given character set replaces the default one, and the cached string keeps the order in
    // which it was given.
    UI::Font digits(std::make_shared<FixedGlyphRender>(40), L"0123456789.-");
    EXPECT_STREQ(digits.GetCachedCharacters(), L"0123456789.-");
}

TEST(Font, LayoutPlacesGlyphsOnThePen)
{
    auto glyphs = std::make_shared<FixedGlyphRender>(14);
    glyphs->overrides['g'] = Box(6, 12);
    glyphs->overrides['g'].top = 8;  // a descender below the baseline
    glyphs->overrides['g'].left = -1;
    glyphs->overrides['g'].advanceX = 7;
    glyphs->kerning[{'a', 'g'}] = -2;
    // An empty set preloads nothing, so the layout caches 'a', 'g' and ' ' in that order as rects
    // 0, 1 and 2.
    UI::Font font(glyphs, L"");

    // Each quad's x is the pen plus the glyph's left bearing, and its y is the ascender minus the
    // glyph's top, so a glyph's top lines up with the ascender.
    const UI::TextLayout layout = font.LayoutText(L"ag ");
    ASSERT_EQ(layout.quads.size(), 3u);
    EXPECT_EQ(layout.font, &font);
    EXPECT_FLOAT_EQ(layout.quads[0].x, 0);
    EXPECT_FLOAT_EQ(layout.quads[0].y, 0);  // top on the ascender
    EXPECT_FLOAT_EQ(layout.quads[0].penAfter, 7);
    EXPECT_FLOAT_EQ(layout.quads[1].x, 4);  // 7 - 2 kerning - 1 bearing
    EXPECT_FLOAT_EQ(layout.quads[1].y, 2);  // ascender 10 - top 8
    EXPECT_FLOAT_EQ(layout.quads[1].height, 12);
    EXPECT_FLOAT_EQ(layout.quads[2].width, 0);
    EXPECT_FLOAT_EQ(layout.width, 19);  // 7 - 2 + 7 + 7: no kerning after the last
    EXPECT_FLOAT_EQ(layout.height, 14);
    EXPECT_EQ(layout.quads[1].rectIndex, 1u);

    // An empty string still reports one line of height, with no quads and zero width.
    const UI::TextLayout empty = font.LayoutText(L"");
    EXPECT_TRUE(empty.quads.empty());
    EXPECT_FLOAT_EQ(empty.width, 0);
    EXPECT_FLOAT_EQ(empty.height, 14);
}

TEST(Font, GlyphsAreWhiteWithCoverageInAlpha)
{
    auto glyphs = std::make_shared<FixedGlyphRender>(14);
    glyphs->coverage = 77;
    UI::Font font(glyphs, L"A");
    const UI::Rect r = font.GetGlyphRects()[0];
    const uint8_t* p = font.GetPixels() + (size_t(r.y) * font.GetWidth() + size_t(r.x)) * 4;
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[3], 77);
    // The pixel just right of the glyph's rect is empty, so coverage does not spill into a
    // neighbouring rect.
    EXPECT_EQ(AlphaAt(font, uint32_t(r.x + r.width), uint32_t(r.y)), 0);
}

TEST(Font, TextureIsRemadeOnlyWhenAGlyphIsAdded)
{
    auto glyphs = std::make_shared<FixedGlyphRender>(14);
    test::RecordingRender render;
    UI::Font font(glyphs, nullptr);
    font.AttachRenderer(&render);
    // GetTexture uploads the page to the attached renderer, recording one rect per cached glyph
    // and the page width.
    const uint32_t first = font.GetTexture();
    EXPECT_EQ(render.textures[first].rects.size(), 96u);
    EXPECT_EQ(render.textures[first].width, 128u);

    UI::TextLayout layout;
    // Characters that are already cached add nothing, so repeating the layout neither measures
    // glyphs again nor replaces the texture.
    font.LayoutText(L"hello", layout);
    font.LayoutText(L"hello", layout);
    EXPECT_EQ(glyphs->metricCalls, 96);  // nothing rasterised again
    EXPECT_EQ(font.GetTexture(), first);
    EXPECT_TRUE(render.deleted.empty());

    // é lies outside the preloaded range, so laying it out caches it and deletes the old texture.
    // The next GetTexture then uploads a texture with 97 rects.
    font.LayoutText(L"\u00e9", layout);
    EXPECT_EQ(render.deleted, std::vector<uint32_t>{first});
    const uint32_t second = font.GetTexture();
    EXPECT_NE(second, first);
    EXPECT_EQ(render.textures[second].rects.size(), 97u);

    // Detaching deletes the current texture as well, which makes two deletions in all.
    font.AttachRenderer(nullptr);
    EXPECT_EQ(render.deleted.size(), 2u);
}

TEST(Font, FullPageDoublesKeepingItsGlyphs)
{
    auto glyphs = std::make_shared<FixedGlyphRender>(14);
    for (wchar_t c : L"ABCDE") glyphs->overrides[c] = Box(64, 60);
    UI::Font font(glyphs, L"ABCD");  // 2 x 2 boxes fill the 128 x 128 page
    EXPECT_EQ(font.GetWidth(), 128u);
    const std::vector<uint8_t> before(font.GetPixels(), font.GetPixels() + 128 * 128 * 4);

    // A fifth 64 x 60 box has no room left, so the page doubles both ways. The loop then checks
    // that the old 128 x 128 region was copied pixel for pixel into the top-left corner.
    font.LayoutText(L"E");
    ASSERT_EQ(font.GetWidth(), 256u);
    ASSERT_EQ(font.GetHeight(), 256u);
    for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 0; x < 128; ++x)
            ASSERT_EQ(AlphaAt(font, x, y), before[(y * 128 + x) * 4 + 3]) << x << "," << y;
    const UI::Rect e = font.GetGlyphRects()[4];
    EXPECT_FLOAT_EQ(e.x, 128);  // the new segment right of the old page
    EXPECT_FLOAT_EQ(e.y, 0);
}

TEST(Font, GlyphAsTallAsThePageGrowsIt)
{
    auto glyphs = std::make_shared<FixedGlyphRender>(14);
    glyphs->overrides['|'] = Box(4, 128);
    // A glyph exactly as tall as the 128-pixel page still makes the page height grow to 256.
    UI::Font font(glyphs, L"|");
    EXPECT_EQ(font.GetHeight(), 256u);
}

TEST(Font, PageBeyondTheTextureLimitIsReportedOnce)
{
    auto glyphs = std::make_shared<FixedGlyphRender>(14);
    glyphs->overrides[0x2588] = Box(200, 100);
    test::FakeSystemLayer system;
    test::RecordingRender render;
    render.maxTextureSize = 128;
    UI::Font font(glyphs, nullptr);
    font.SetDiagnostics(&system);
    font.AttachRenderer(&render);
    font.GetTexture();
    // While the page is within the renderer's limit, nothing is reported.
    EXPECT_EQ(system.diagnostics, "");

    font.LayoutText(L"\u2588");
    font.GetTexture();
    EXPECT_NE(system.diagnostics.find("exceeds the renderer's texture limit of 128"),
              std::string::npos)
        << system.diagnostics;
    // A further new glyph remakes the texture while the page is still too big, and the diagnostics
    // text stays the same, so the message is written only once.
    const std::string once = system.diagnostics;
    font.LayoutText(L"\u00e9");
    font.GetTexture();
    EXPECT_EQ(system.diagnostics, once);
    font.AttachRenderer(nullptr);
}

TEST(Font, RightToLeftRunsAreLaidOutReversed)
{
    UI::Font font(std::make_shared<FixedGlyphRender>(14), L"");
    font.LayoutText(L"\u05d0\u05d1 \u05d2");
    // Glyphs are rasterised in display order: the run reversed.
    EXPECT_STREQ(font.GetCachedCharacters(), L"\u05d2 \u05d1\u05d0");
}

// Throws for '!' only and leaves every other character to the stub.
class ThrowingGlyphRender : public FixedGlyphRender {
public:
    void GetGlyphMetrics(uint32_t c, UI::GlyphMetrics& m) override
    {
        if (c == '!') throw std::runtime_error("failed to load glyph");
        FixedGlyphRender::GetGlyphMetrics(c, m);
    }
};

TEST(Font, RasteriserErrorsPassOn)
{
    // Preloading "ab" succeeds; the layout then reaches '!' and the exception comes out of
    // LayoutText.
    UI::Font font(std::make_shared<ThrowingGlyphRender>(), L"ab");
    EXPECT_THROW(font.LayoutText(L"a!"), std::runtime_error);
}

TEST(FontRegistry, RegisteringANameAgainKeepsTheFontObject)
{
    test::RecordingRender render;
    UI::FontRegistry registry;
    // CreateFont returns the font stored under the name; Find returns null for a name never
    // registered.
    UI::Font* first =
        registry.CreateFont("ui/font/main", std::make_shared<FixedGlyphRender>(14), L"abc");
    EXPECT_EQ(registry.Find("ui/font/main"), first);
    EXPECT_EQ(registry.Find("ui/font/other"), nullptr);

    registry.AttachRenderer(&render);
    const uint32_t texture = first->GetTexture();
    // Registering the name again reuses the same Font object, so pointers held elsewhere still
    // work. It takes on the new renderer's line height and the new characters, and its old texture
    // is deleted.
    UI::Font* again =
        registry.CreateFont("ui/font/main", std::make_shared<FixedGlyphRender>(20), L"xy");
    EXPECT_EQ(again, first);
    EXPECT_STREQ(first->GetCachedCharacters(), L"xy");
    EXPECT_FLOAT_EQ(first->GetLineHeight(), 20);
    EXPECT_EQ(render.deleted, std::vector<uint32_t>{texture});
    // Still attached: it draws without another attach.
    EXPECT_NE(first->GetTexture(), texture);
    EXPECT_EQ(render.textures.back().rects.size(), 2u);

    // A font created after the registry has a renderer attached draws through it at once: its
    // texture is the last one recorded.
    UI::Font* late =
        registry.CreateFont("orv/font/late", std::make_shared<FixedGlyphRender>(), L"1");
    const uint32_t lateTexture = late->GetTexture();
    EXPECT_EQ(lateTexture, uint32_t(render.textures.size() - 1));
    registry.AttachRenderer(nullptr);
}

}  // namespace
