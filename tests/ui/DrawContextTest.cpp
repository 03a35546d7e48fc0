/*
 * Checks UI::DrawContext against the recording renderer. Sprites, nine-patches, text, polylines
 * and strips are moved by the current origin and recorded as quads or strips, and clips are
 * intersected into the clip the renderer sees. A quad's slot is its sheet's texture, and its index
 * is the atlas rect it uses. SetUp clears whatever the context recorded while it was built, and dc
 * is declared after ui so that it can bind to ui's context.
 */
#include "ui/DrawContext.h"

#include "tests/support/UiTestContext.h"
#include "ui/Font.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Quad = test::RecordingRender::Quad;

void ExpectRect(const UI::Rect& got, const UI::Rect& want, const char* what = "")
{
    EXPECT_FLOAT_EQ(got.x, want.x) << what;
    EXPECT_FLOAT_EQ(got.y, want.y) << what;
    EXPECT_FLOAT_EQ(got.width, want.width) << what;
    EXPECT_FLOAT_EQ(got.height, want.height) << what;
}

class DrawContextTest : public testing::Test {
protected:
    void SetUp() override { ui.render.ClearDrawing(); }

    int Sprite(const char* name) { return ui.Atlas().Find(name); }
    // The texture id of the sheet that holds the sprite, which is what each recorded quad reports
    // as its slot.
    uint32_t Texture(int sprite)
    {
        return uint32_t(ui.Atlas().GetSheet(ui.Atlas().GetSprite(sprite).sheet).textureId);
    }

    test::UiTestContext ui;
    UI::DrawContext dc{ui.Context()};
};

TEST_F(DrawContextTest, SpriteIsPlacedAtTheOrigin)
{
    const int button = Sprite("ui/button");
    dc.PushOrigin(10, 20);
    // Frame 2 at (5, 5) with size 30 x 40; under the origin (10, 20) it lands at (15, 25).
    dc.DrawSprite(button, 0xFF00FF00, 2, {5, 5}, {30, 40});
    dc.PopOrigin();
    ASSERT_EQ(ui.render.quads.size(), 1u);
    const Quad& q = ui.render.quads[0];
    ExpectRect(q.rect, {15, 25, 30, 40});
    EXPECT_EQ(q.color, 0xFF00FF00u);
    EXPECT_EQ(q.slot, Texture(button));
    // A sprite's frames take consecutive rects starting at firstRect.
    EXPECT_EQ(q.index, ui.Atlas().GetSprite(button).firstRect + 2);
    EXPECT_FLOAT_EQ(dc.GetOrigin().x, 0);
}

TEST_F(DrawContextTest, NinePatchDrawsEightPiecesOutsideTheRectangle)
{
    const int window = Sprite("ui/window");  // margins 2 on every side, one frame
    // The 16 x 16 rectangle itself is not drawn; only the border pieces around it are.
    dc.DrawNinePatch(window, 0xFFFFFFFF, 0, {0, 0}, {16, 16});
    ASSERT_EQ(ui.render.quads.size(), 8u);
    const UI::Rect expected[] = {{-2, 0, 2, 16}, {16, 0, 2, 16}, {0, -2, 16, 2}, {0, 16, 16, 2},
                                 {-2, -2, 2, 2}, {16, -2, 2, 2}, {16, 16, 2, 2}, {-2, 16, 2, 2}};
    // Rect firstRect holds the single frame's centre, and the eight pieces follow it in the order
    // left, right, top, bottom, then the corners top-left, top-right, bottom-right and
    // bottom-left.
    const uint32_t first = ui.Atlas().GetSprite(window).firstRect + 1;
    for (uint32_t k = 0; k < 8; ++k) {
        ExpectRect(ui.render.quads[k].rect, expected[k], "piece");
        EXPECT_EQ(ui.render.quads[k].index, first + k);
    }

    ui.render.ClearDrawing();
    // The checkbox sprite yields no pieces, so neither call records a quad.
    dc.DrawNinePatch(Sprite("ui/checkbox"), 0xFFFFFFFF, 0, {0, 0}, {16, 16});
    dc.DrawNinePatchWithBorders(Sprite("ui/checkbox"), 0xFFFFFFFF, 0, {0, 0}, {16, 16}, 1, 1, 1, 1);
    EXPECT_TRUE(ui.render.quads.empty());
}

TEST_F(DrawContextTest, NinePatchWithBordersStretchesThePiecesOfTheFrame)
{
    const int button = Sprite("ui/button");  // four frames
    dc.PushOrigin(100, 50);
    // Frame 3 of four; the pieces checked below show the left border of 1, the right border of 3
    // and the bottom border of 4.
    dc.DrawNinePatchWithBorders(button, 0xFFFFFFFF, 3, {0, 0}, {40, 20}, 1, 2, 3, 4);
    dc.PopOrigin();
    ASSERT_EQ(ui.render.quads.size(), 8u);
    ExpectRect(ui.render.quads[0].rect, {99, 50, 1, 20});
    ExpectRect(ui.render.quads[6].rect, {140, 70, 3, 4});
    // The first four rects are the centres of the four frames, followed by eight pieces per frame,
    // so frame 3's left piece is at 4 + 8 x 3.
    EXPECT_EQ(ui.render.quads[0].index, ui.Atlas().GetSprite(button).firstRect + 4 + 8 * 3);
}

// A plate or a badge: every piece of the frame tiles the rectangle exactly, the centre first,
// in one colour; a rectangle thinner than the borders keeps them and loses the centre.
TEST_F(DrawContextTest, FilledNinePatchCoversExactlyTheRectangle)
{
    const int button = Sprite("ui/button");  // margins 6 on every side, four frames
    struct Case {
        const char* name;
        UI::Vec2 size;
        UI::Rect centre;  // at the origin (100, 50)
    };
    const Case cases[] = {
        {"roomy", {40, 20}, {106, 56, 28, 8}},
        {"as thin as its borders", {12, 12}, {106, 56, 0, 0}},
        {"thinner", {8, 30}, {106, 56, 0, 18}},
    };
    for (const Case& c : cases) {
        ui.render.ClearDrawing();
        dc.PushOrigin(100, 50);
        dc.DrawFilledNinePatch(button, 0xFF336699, 2, {0, 0}, c.size);
        dc.PopOrigin();
        const auto& quads = ui.render.quads;
        ASSERT_EQ(quads.size(), 9u) << c.name;
        ExpectRect(quads[0].rect, c.centre, c.name);
        // The centre quad uses frame 2's centre rect.
        EXPECT_EQ(quads[0].index, ui.Atlas().GetSprite(button).firstRect + 2) << c.name;
        float left = quads[0].rect.x, top = quads[0].rect.y;
        float right = left + quads[0].rect.width, bottom = top + quads[0].rect.height;
        for (const Quad& q : quads) {
            EXPECT_EQ(q.color, 0xFF336699u) << c.name;
            left = std::min(left, q.rect.x);
            top = std::min(top, q.rect.y);
            right = std::max(right, q.rect.x + q.rect.width);
            bottom = std::max(bottom, q.rect.y + q.rect.height);
        }
        // The borders keep their stored width around a squeezed centre.
        ExpectRect({left, top, right - left, bottom - top},
                   {100, 50, std::max(c.size.x, 12.0f), std::max(c.size.y, 12.0f)}, c.name);
    }
}

TEST_F(DrawContextTest, ClipsIntersectAndPopBackToNone)
{
    dc.PushClip({0, 0}, {100, 100});
    dc.PushClip({50, 50}, {100, 100});
    // (0, 0, 100, 100) intersected with (50, 50, 100, 100) gives (50, 50, 50, 50).
    ExpectRect(*ui.render.CurrentClip(), {50, 50, 50, 50});
    dc.PushClip({200, 200}, {10, 10});
    EXPECT_EQ(ui.render.CurrentClip()->width, 0);  // disjoint: clips everything
    dc.PopClip();
    ExpectRect(*ui.render.CurrentClip(), {50, 50, 50, 50});
    dc.PopClip();
    // The third pop empties the stack, so the renderer is left with no clip at all.
    dc.PopClip();
    EXPECT_FALSE(ui.render.CurrentClip().has_value());

    dc.PushOrigin(30, 40);
    dc.PushClip({-10, -10}, {20, 20});
    // The clip is moved by the origin: (-10, -10) + (30, 40) = (20, 30).
    ExpectRect(*ui.render.CurrentClip(), {20, 30, 20, 20});
    dc.PopClip();
    dc.PopOrigin();
}

TEST_F(DrawContextTest, RectanglesOutsideTheClipAreClippedOut)
{
    // With no clip pushed, nothing counts as clipped out, however far off it lies.
    EXPECT_FALSE(dc.IsClippedOut({-1000, -1000}, {1, 1})) << "no clip: everything shows";
    dc.PushOrigin(10, 20);
    dc.PushClip({0, 0}, {100, 50});
    struct Case {
        const char* name;
        UI::Vec2 position;
        UI::Vec2 size;
        bool out;
    };
    const Case cases[] = {
        {"inside", {10, 10}, {5, 5}, false},
        {"overlapping the bottom edge", {10, 45}, {5, 50}, false},
        {"below, touching the edge", {10, 50}, {5, 5}, true},
        {"left of it", {-30, 10}, {30, 5}, true},
        {"empty", {10, 10}, {0, 5}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(dc.IsClippedOut(c.position, c.size), c.out) << c.name;
    dc.PopClip();
    dc.PopOrigin();
}

TEST_F(DrawContextTest, FrameBeginsUnclippedAndEndsWithAFlush)
{
    dc.PushClip({0, 0}, {10, 10});
    // BeginFrame clears the renderer's clip even though dc still has a clip pushed; the PopClip
    // below balances that push.
    dc.BeginFrame();
    EXPECT_EQ(ui.render.beginFrames, 1);
    EXPECT_FALSE(ui.render.CurrentClip().has_value());
    dc.EndFrame();
    EXPECT_EQ(ui.render.flushes, 1);
    dc.PopClip();
    EXPECT_FALSE(dc.GetRenderFlag());
}

// A layout of one 5 x 5 glyph quad at its top-left corner, 31 x 11 overall.
UI::TextLayout BoxLayout(UI::Font* font)
{
    UI::TextLayout layout;
    layout.width = 31;
    layout.height = 11;
    layout.font = font;
    // The fields after the origin give the 5 x 5 glyph quad.
    layout.quads.push_back({0, 0, 0, 5, 5, 5});
    return layout;
}

TEST_F(DrawContextTest, LayoutAnchorAlignment)
{
    const UI::TextLayout layout = BoxLayout(ui.Font("ui/font/main"));
    struct Case {
        int alignment;
        float x, y;  // where the layout's top-left corner lands for the anchor (100, 50)
    } cases[] = {{0, 100, 50}, {1, 85, 50},  {2, 69, 50}, {3, 100, 45}, {4, 85, 45},
                 {5, 69, 45},  {6, 100, 39}, {7, 85, 39}, {8, 69, 39}};
    for (const Case& c : cases) {
        ui.render.ClearDrawing();
        dc.DrawTextLayout(0xFFFFFFFF, layout, c.alignment, 100, 50);
        ASSERT_EQ(ui.render.quads.size(), 1u);
        EXPECT_FLOAT_EQ(ui.render.quads[0].rect.x, c.x) << "alignment " << c.alignment;
        EXPECT_FLOAT_EQ(ui.render.quads[0].rect.y, c.y) << "alignment " << c.alignment;
    }
}

TEST_F(DrawContextTest, LayoutBoxAlignment)
{
    const UI::TextLayout layout = BoxLayout(ui.Font("ui/font/main"));
    struct Case {
        int alignment;
        float x, y;  // inside the box (0, 0, 100, 20)
    } cases[] = {{0, 0, 0}, {4, 34, 4}, {8, 69, 9}, {2, 69, 0}, {6, 0, 9}};
    for (const Case& c : cases) {
        ui.render.ClearDrawing();
        dc.DrawTextLayoutInBox(0xFFFFFFFF, layout, c.alignment, {0, 0}, {100, 20});
        ASSERT_EQ(ui.render.quads.size(), 1u);
        EXPECT_FLOAT_EQ(ui.render.quads[0].rect.x, c.x) << "alignment " << c.alignment;
        EXPECT_FLOAT_EQ(ui.render.quads[0].rect.y, c.y) << "alignment " << c.alignment;
    }
}

TEST_F(DrawContextTest, TextEndsAtTheAnchorWithBottomRightAlignment)
{
    UI::Font* font = ui.Font("ui/font/main");  // 14 px: advance 7, line height 14
    // Alignment 8 is bottom-right: "ab" is 14 wide and 14 high, so it starts at 100 - 14 = 86 and
    // 50 - 14 = 36.
    dc.DrawText(font, 0xFF0000FF, L"ab", 8, 100, 50);
    ASSERT_EQ(ui.render.quads.size(), 2u);
    EXPECT_FLOAT_EQ(ui.render.quads[0].rect.x, 86);
    EXPECT_FLOAT_EQ(ui.render.quads[1].rect.x, 93);
    EXPECT_FLOAT_EQ(ui.render.quads[0].rect.y, 36);
    EXPECT_EQ(ui.render.quads[0].slot, font->GetTexture());
    EXPECT_EQ(ui.render.quads[0].color, 0xFF0000FFu);

    ui.render.ClearDrawing();
    // The string holds five characters, but drawing stops at the embedded NUL.
    dc.DrawText(font, 0xFFFFFFFF, std::wstring(L"ab\0cd", 5), 0, 0, 0);
    EXPECT_EQ(ui.render.quads.size(), 2u);  // up to the first NUL

    ui.render.ClearDrawing();
    dc.DrawTextInBox(font, 0xFFFFFFFF, L"abc", 4, {0, 0}, {100, 20});
    ASSERT_EQ(ui.render.quads.size(), 3u);
    EXPECT_FLOAT_EQ(ui.render.quads[0].rect.x, 39);  // floor((100 - 21) / 2)
}

TEST_F(DrawContextTest, MissingFontDrawsNothing)
{
    // An unregistered name gives no usable font, and neither does a null font or an empty layout,
    // so nothing is drawn.
    dc.DrawText(ui.Font("ui/font/not_registered"), 0xFFFFFFFF, L"text", 0, 0, 0);
    dc.DrawTextInBox(nullptr, 0xFFFFFFFF, L"text", 4, {0, 0}, {100, 20});
    dc.DrawTextLayout(0xFFFFFFFF, UI::TextLayout(), 0, 0, 0);
    EXPECT_TRUE(ui.render.quads.empty());
}

void ExpectPoints(const std::vector<UI::Vec2>& got, const std::vector<UI::Vec2>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_FLOAT_EQ(got[i].x, want[i].x) << "point " << i;
        EXPECT_FLOAT_EQ(got[i].y, want[i].y) << "point " << i;
    }
}

TEST_F(DrawContextTest, PolylineIsOneStripOfOffsetSegments)
{
    const UI::Vec2 line[] = {{0, 0}, {10, 0}};
    dc.DrawPolyline(line, 2, 0xFF00FF00, 2);
    ASSERT_EQ(ui.render.strips.size(), 1u);
    // Each end gets two points, offset by half the width (1) across the segment, and every y value
    // carries an extra half pixel, so y = 0 becomes 1.5 and -0.5.
    ExpectPoints(ui.render.strips[0].points, {{0, 1.5f}, {0, -0.5f}, {10, 1.5f}, {10, -0.5f}});
    EXPECT_EQ(ui.render.strips[0].color, 0xFF00FF00u);

    // A vertical segment, then a zero-length one, under an origin.
    ui.render.ClearDrawing();
    const UI::Vec2 bent[] = {{0, 0}, {0, 4}, {0, 4}};
    dc.PushOrigin(5, 5);
    dc.DrawPolyline(bent, 3, 0xFFFFFFFF, 4);
    dc.PopOrigin();
    ASSERT_EQ(ui.render.strips.size(), 1u);
    ExpectPoints(
        ui.render.strips[0].points,
        {{3, 5.5f}, {7, 5.5f}, {3, 9.5f}, {7, 9.5f}, {5, 9.5f}, {5, 9.5f}, {5, 9.5f}, {5, 9.5f}});
}

TEST_F(DrawContextTest, TooShortLinesAndStripsDrawNothing)
{
    const UI::Vec2 points[] = {{0, 0}, {10, 0}, {10, 10}};
    // A polyline needs at least two points and a strip at least three; anything shorter records
    // nothing.
    dc.DrawPolyline(points, 1, 0xFFFFFFFF, 1);
    dc.DrawStrip(points, 2, 0xFFFFFFFF);
    EXPECT_TRUE(ui.render.strips.empty());

    dc.PushOrigin(1, 2);
    dc.DrawStrip(points, 3, 0xFFFFFFFF);
    dc.PopOrigin();
    ASSERT_EQ(ui.render.strips.size(), 1u);
    // Strip points are only moved by the origin (1, 2).
    ExpectPoints(ui.render.strips[0].points, {{1, 2}, {11, 2}, {11, 12}});
}

TEST_F(DrawContextTest, NestedOriginsReturnInOrder)
{
    dc.PushOrigin(10, 10);
    dc.PushOrigin(5, -20);
    // Origins add up: (10, 10) + (5, -20) = (15, -10), and each pop returns to the previous sum.
    EXPECT_FLOAT_EQ(dc.GetOrigin().x, 15);
    EXPECT_FLOAT_EQ(dc.GetOrigin().y, -10);
    dc.PopOrigin();
    EXPECT_FLOAT_EQ(dc.GetOrigin().y, 10);
    dc.PopOrigin();
    EXPECT_FLOAT_EQ(dc.GetOrigin().x, 0);
}

}  // namespace
