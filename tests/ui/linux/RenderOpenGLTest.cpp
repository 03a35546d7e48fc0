/*
 * Exercises the OpenGL renderer in a real GL window on the virtual X server by queueing quads and
 * strips, flushing, and reading pixels or frame statistics back. The fixture gives each test an
 * 800 x 600 viewport cleared to blue and a frame already begun. A test only needs to create
 * textures, draw and flush. Colours are 0xAABBGGRR with red in the low byte, both as drawn and as
 * Pixel returns them.
 */
#include "ui/linux/RenderOpenGL.h"

#include "app/AppSheets.h"
#include "tests/support/FakeSystemLayer.h"
#include "tests/support/GlTestWindow.h"
#include "tests/support/XvfbServer.h"
#include "ui/CheckerImage.h"
#include "ui/Context.h"
#include "ui/DrawContext.h"
#include "ui/linux/LinuxGlyphRender.h"

#include <GL/gl.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

[[maybe_unused]] static testing::Environment* const kXvfb =
    testing::AddGlobalTestEnvironment(new test::XvfbEnvironment);

namespace {

// 4 x 4 opaque white pixels.
class WhiteImage : public UI::Image {
public:
    // Acquire and Release have nothing to do, since the pixels live in the object.
    void Acquire() override {}
    void Release() override {}
    const uint8_t* GetPixels() const override { return pixels_; }
    uint32_t GetWidth() const override { return 4; }
    uint32_t GetHeight() const override { return 4; }

private:
    // 16 pixels of four bytes each, all 255.
    uint8_t pixels_[64] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                           255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                           255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                           255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                           255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
};

const UI::Rect kWhole{0, 0, 4, 4};
const UI::Rect kScreen{0, 0, 800, 600};
// With red in the low byte, 0xFFFF0000 is opaque blue, the fixture's clear colour.
constexpr uint32_t kBlue = 0xFFFF0000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// Each channel of two 0xAABBGGRR colours within one step (rounding differs by driver).
bool Near(uint32_t a, uint32_t b)
{
    // The shift stops at 24, so alpha is never compared.
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1) return false;
    return true;
}

class RenderOpenGLTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window.Ok()) << window.Error();
        MakeRenderer(false);
    }
    // A test calls this again to switch sRGB output on; it replaces the renderer and begins a new
    // frame on a cleared window.
    void MakeRenderer(bool srgb)
    {
        render = UI::CreateRenderOpenGL(false, srgb);
        render->SetViewport(800, 600);
        window.Clear(0, 0, 1);
        render->BeginFrame();
    }
    // Reads one counter of the current frame's statistics through a member pointer.
    uint32_t Stats(uint32_t UI::FrameStats::*field)
    {
        UI::FrameStats stats;
        render->GetFrameStats(stats);
        return stats.*field;
    }

    test::GlTestWindow window;
    std::unique_ptr<UI::IRender> render;
    WhiteImage white;
};

TEST_F(RenderOpenGLTest, ContextIsDirect)
{
    EXPECT_TRUE(window.IsDirect());
}

TEST_F(RenderOpenGLTest, CheckerQuadrants)
{
    UI::CheckerImage checker;
    const uint32_t slot = render->CreateTexture(checker, &kWhole, 1);
    render->DrawQuad({100, 100, 64, 64}, kWhite, slot, 0);
    render->Flush();
    // The quad's four 32-pixel quadrants are sampled at their centres: the top left and bottom
    // right are transparent, and the other two are white.
    EXPECT_TRUE(Near(window.Pixel(116, 116), kBlue));  // transparent: the clear colour shows
    EXPECT_TRUE(Near(window.Pixel(148, 116), kWhite));
    EXPECT_TRUE(Near(window.Pixel(116, 148), kWhite));
    EXPECT_TRUE(Near(window.Pixel(148, 148), kBlue));
    EXPECT_TRUE(Near(window.Pixel(99, 99), kBlue));  // nothing outside the quad
}

TEST_F(RenderOpenGLTest, ScissorEdgesAreExact)
{
    const uint32_t slot = render->CreateTexture(white, &kWhole, 1);
    const UI::Rect clip{400, 300, 100, 200};
    render->SetClipRect(&clip);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    // The GL scissor box is measured from the bottom, so y 300 with height 200 in a 600-pixel
    // viewport gives 600 - 300 - 200 = 100.
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{400, 100, 100, 200}));
    render->DrawQuad(kScreen, kWhite, slot, 0);
    render->Flush();
    struct Case {
        int x, y;
        uint32_t color;
    } cases[] = {{399, 300, kBlue}, {400, 300, kWhite}, {400, 299, kBlue}, {499, 499, kWhite},
                 {500, 499, kBlue}, {499, 500, kBlue},  {450, 400, kWhite}};
    for (const Case& c : cases) EXPECT_EQ(window.Pixel(c.x, c.y), c.color) << c.x << "," << c.y;

    const UI::Rect fractional{10.7f, 20.2f, 100.9f, 50.5f};
    render->SetClipRect(&fractional);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    // The expected box matches truncating each field first: x 10, width 100, height 50, and bottom
    // 600 - 20 - 50 = 530.
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{10, 530, 100, 50}));
    render->SetClipRect(nullptr);
    // A null clip turns scissoring off entirely.
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(RenderOpenGLTest, VertexColourTintsAndBlends)
{
    const uint32_t slot = render->CreateTexture(white, &kWhole, 1);
    render->DrawQuad({0, 0, 50, 50}, 0x800000FF, slot, 0);  // red at alpha 128 over blue
    render->DrawQuad({50, 0, 50, 50}, 0xFF00FF00, slot, 0);
    render->Flush();
    // Red at alpha 128 over blue gives red 255 x 128/255 = 128 (0x80) and blue 255 x 127/255 = 127
    // (0x7F), so 0xFF7F0080 give or take one step.
    EXPECT_TRUE(Near(window.Pixel(25, 25), 0xFF7F0080)) << std::hex << window.Pixel(25, 25);
    EXPECT_TRUE(Near(window.Pixel(75, 25), 0xFF00FF00)) << std::hex << window.Pixel(75, 25);
}

TEST_F(RenderOpenGLTest, SrgbOutputDrawsLinearColours)
{
    MakeRenderer(true);
    const uint32_t slot = render->CreateTexture(white, &kWhole, 1);
    // The vertex colour itself: 128 becomes trunc(255 x (128 / 255)^2.2) = 55.
    glDisable(GL_FRAMEBUFFER_SRGB);
    render->DrawQuad({0, 0, 50, 50}, 0xFF808080, slot, 0);
    render->Flush();
    EXPECT_EQ(window.Pixel(25, 25), 0xFF373737u) << std::hex << window.Pixel(25, 25);

    // Through an sRGB-capable frame buffer the linear value is encoded back to about 128.
    render->BeginFrame();
    render->DrawQuad({50, 0, 50, 50}, 0xFF808080, slot, 0);
    render->Flush();
    GLboolean capable = GL_FALSE;
    glGetBooleanv(GL_FRAMEBUFFER_SRGB_CAPABLE_EXT, &capable);
    // Without an sRGB-capable frame buffer, the linear 55 is written as is.
    EXPECT_TRUE(Near(window.Pixel(75, 25), capable ? 0xFF808080 : 0xFF373737))
        << std::hex << window.Pixel(75, 25);
    glDisable(GL_FRAMEBUFFER_SRGB);
}

TEST_F(RenderOpenGLTest, QuadsAreBatchedPerTexture)
{
    const uint32_t a = render->CreateTexture(white, &kWhole, 1);
    UI::CheckerImage checker;
    const uint32_t b = render->CreateTexture(checker, &kWhole, 1);
    render->DrawQuad({0, 0, 10, 10}, kWhite, a, 0);
    render->DrawQuad({10, 0, 10, 10}, kWhite, a, 0);
    render->Flush();
    // Two quads with one texture go out in one draw call.
    EXPECT_EQ(Stats(&UI::FrameStats::drawCalls), 1u);
    EXPECT_EQ(Stats(&UI::FrameStats::quads), 2u);

    render->BeginFrame();
    render->DrawQuad({0, 0, 10, 10}, kWhite, a, 0);
    render->DrawQuad({10, 0, 10, 10}, kWhite, b, 0);
    render->DrawQuad({20, 0, 10, 10}, kWhite, a, 0);
    render->Flush();
    // Switching textures a, b, a ends a batch each time, so three quads take three draw calls.
    EXPECT_EQ(Stats(&UI::FrameStats::drawCalls), 3u);

    // The 16,384th quad of one texture forces the first 16,383 out.
    render->BeginFrame();
    for (int i = 0; i < 16383; ++i) render->DrawQuad({0, 0, 1, 1}, kWhite, a, 0);
    // Nothing is drawn before the batch fills.
    EXPECT_EQ(Stats(&UI::FrameStats::drawCalls), 0u);
    render->DrawQuad({0, 0, 1, 1}, kWhite, a, 0);
    EXPECT_EQ(Stats(&UI::FrameStats::drawCalls), 1u);
    render->Flush();
    // Flush sends the last quad on its own: two calls for 16,384 quads.
    EXPECT_EQ(Stats(&UI::FrameStats::drawCalls), 2u);
    EXPECT_EQ(Stats(&UI::FrameStats::quads), 16384u);
}

TEST_F(RenderOpenGLTest, DeletingTheBatchedTextureDrawsTheBatchFirst)
{
    const uint32_t slot = render->CreateTexture(white, &kWhole, 1);
    render->DrawQuad({0, 0, 50, 50}, 0xFF00FF00, slot, 0);
    // Deleting the texture of the pending batch draws that batch first, so the green quad is
    // already on screen.
    render->DeleteTexture(slot);
    EXPECT_EQ(Stats(&UI::FrameStats::drawCalls), 1u);
    EXPECT_EQ(window.Pixel(25, 25), 0xFF00FF00u);
    render->Flush();  // nothing left to draw
    EXPECT_EQ(Stats(&UI::FrameStats::drawCalls), 1u);
}

TEST_F(RenderOpenGLTest, StripIsDrawnAtOnce)
{
    const UI::Vec2 triangle[] = {{200, 200}, {300, 200}, {200, 300}};
    render->DrawStrip(triangle, 3, 0xFF00FF00);
    EXPECT_EQ(Stats(&UI::FrameStats::stripTriangles), 1u);
    EXPECT_EQ(Stats(&UI::FrameStats::drawCalls), 1u);
    EXPECT_EQ(window.Pixel(220, 220), 0xFF00FF00u);  // no Flush needed
    EXPECT_TRUE(Near(window.Pixel(290, 290), kBlue));
}

TEST_F(RenderOpenGLTest, LongStripIsDrawnInPiecesWithoutGaps)
{
    // More points than the vertex array holds: a zigzag band from x 0 to x 800.
    std::vector<UI::Vec2> zigzag;
    // 1000 points more than the vertex array holds, so the strip has to be split.
    const int points = UI::RenderOpenGL::kMaxVertices + 1000;
    for (int i = 0; i < points; ++i)
        zigzag.push_back({800.0f * float(i / 2) / float(points / 2), i % 2 ? 400.0f : 300.0f});
    render->DrawStrip(zigzag.data(), uint32_t(zigzag.size()), 0xFF00FF00);
    // Each point after the first two adds one triangle, so splitting must neither drop nor repeat
    // any.
    EXPECT_EQ(Stats(&UI::FrameStats::stripTriangles), uint32_t(points - 2));
    // A gap at a piece boundary would leave blue on the middle line y 350.
    for (int x : {10, 400, 710, 790}) EXPECT_EQ(window.Pixel(x, 350), 0xFF00FF00u) << x;
}

TEST_F(RenderOpenGLTest, TextureSlotsAreReusedLargestFirst)
{
    uint32_t slots[4];
    for (uint32_t& s : slots) s = render->CreateTexture(white, &kWhole, 1);
    // Slots are numbered from 0 in creation order.
    EXPECT_EQ(slots[3], 3u);
    render->DeleteTexture(1);
    render->DeleteTexture(2);
    EXPECT_EQ(render->CreateTexture(white, &kWhole, 1), 2u);  // the larger free slot
    EXPECT_EQ(render->CreateTexture(white, &kWhole, 1), 1u);
    render->DeleteTexture(2);
    render->DeleteTexture(3);  // the table shrinks past the free slot 2 as well
    // After the shrink the table ends at slot 1, so new slots continue from 2.
    EXPECT_EQ(render->CreateTexture(white, &kWhole, 1), 2u);
    EXPECT_EQ(render->CreateTexture(white, &kWhole, 1), 3u);
    EXPECT_EQ(render->CreateTexture(white, &kWhole, 1), 4u);
}

// Every sprite of the four stored sheets at its frame size, its frames side by side, and a
// line of text in a real font: a screenshot to look at the art.
TEST_F(RenderOpenGLTest, AllSpritesScreenshot)
{
    test::FakeSystemLayer system;
    UI::Context context(&system, [](UI::Context& c) {
        c.LoadBuiltinSprites();
        for (const Art::StoredSheet* sheet : {&Art::ToolbarSheet(), &Art::ApplicationSheet()})
            c.GetSpriteAtlas().AddSheet(UI::CreateTgaImageFromMemory(sheet->data, sheet->size),
                                        sheet->rows, sheet->count);
        c.GetFontRegistry().CreateFont(
            "ui/font/main", UI::CreateLinuxGlyphRender("DejaVu Sans", 14, false), nullptr);
    });
    context.AttachRenderer(render.get());
    window.Clear(0.35f, 0.1f, 0.35f);  // magenta shows where sprites are transparent
    UI::DrawContext dc(context);
    dc.BeginFrame();
    const UI::SpriteAtlas& atlas = context.GetSpriteAtlas();
    float x = 8, y = 30, rowHeight = 0;
    // Sprites are laid out left to right, with at most 16 frames each, wrapping to a new row when
    // the next one would pass x 792.
    for (int sprite = 0; sprite < int(atlas.GetSpriteCount()); ++sprite) {
        const uint32_t frames = std::min(atlas.GetFrameCount(sprite), 16u);
        const UI::SpriteFrame f = atlas.GetFrame(sprite, 0);
        // Negative widths are clamped to zero; the outer size adds the frame's margins on each
        // side.
        const float w = std::max(f.width, 0.0f), outerW = w + f.left + f.right;
        const float outerH = f.height + f.top + f.bottom;
        if (x + outerW * float(frames) > 792) {
            x = 8;
            y += rowHeight + 6;
            rowHeight = 0;
        }
        for (uint32_t frame = 0; frame < frames; ++frame) {
            const UI::Vec2 at{x + f.left, y + f.top};
            // Each frame is drawn both as a plain sprite and as a nine-patch at the same place.
            dc.DrawSprite(sprite, kWhite, int(frame), at, {w, f.height});
            dc.DrawNinePatch(sprite, kWhite, int(frame), at, {w, f.height});
            x += outerW + 2;
        }
        x += 6;
        rowHeight = std::max(rowHeight, outerH);
    }
    UI::Font* font = context.GetFontRegistry().Find("ui/font/main");
    dc.DrawText(font, 0xFFFFFFFF, L"Vexa Orvella: sprites of the four sheets", 0, 8, 6);
    dc.EndFrame();
    EXPECT_LT(y + rowHeight, 600.0f) << "the scene does not fit the window";

    const std::vector<uint8_t> text = window.ReadPixels(8, 6, 200, 16);
    // White text over the dark clear colour: any byte above 200 in the strip means glyphs were
    // drawn.
    EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](uint8_t v) { return v > 200; }));
    const std::string path = window.SaveScreenshot();
    ASSERT_FALSE(path.empty());
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    context.AttachRenderer(nullptr);
}

}  // namespace
