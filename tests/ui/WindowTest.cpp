/*
 * Tests for UI::Window's sprite layers, nine-patch borders and painting. Each test builds a window
 * with Make and sets its background and border sprites through SetSprite's flag argument. It reads
 * the result back through GetSprite, GetBorders and GetSize, or paints it with Paint, which
 * returns the quads recorded by the test context's renderer.
 */
#include "ui/Window.h"

#include "tests/support/UiTestContext.h"
#include "ui/DrawContext.h"

#include <gtest/gtest.h>

namespace {

using UI::Window;

class WindowTest : public testing::Test {
protected:
    UI::Handle<Window> Make() { return Window::Create({&ui.Context()}); }
    // The quads of one painting of the window at the window-pixel origin.
    std::vector<test::RecordingRender::Quad> Paint(Window& w)
    {
        // Clearing first means the returned quads come only from this one OnPaint call.
        ui.render.ClearDrawing();
        UI::DrawContext dc(ui.Context());
        dc.BeginFrame();
        w.OnPaint(dc);
        return ui.render.quads;
    }

    test::UiTestContext ui;
};

bool SameRect(const UI::Rect& a, const UI::Rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST_F(WindowTest, ANewWindowPaintsNothing)
{
    auto w = Make();
    w->SetSize(50, 50);
    EXPECT_EQ(w->GetSprite(Window::kBackgroundLayer), -1);
    EXPECT_EQ(w->GetSprite(Window::kBorderLayer), -1);
    // A size alone is not enough: without any sprite neither layer emits a quad.
    EXPECT_TRUE(Paint(*w).empty());
}

TEST_F(WindowTest, OneNinePatchSpriteGivesBordersBackgroundAndSize)
{
    const int dialog = ui.Atlas().Find("ui/dialog");  // margins 9, centre 12 x 12
    auto w = Make();
    w->SetSprite(dialog, 0, Window::kAllFromSprite);
    EXPECT_EQ(w->GetSprite(Window::kBackgroundLayer), dialog);
    EXPECT_EQ(w->GetSprite(Window::kBorderLayer), dialog);
    const UI::Rect borders = w->GetBorders();
    EXPECT_TRUE(SameRect(borders, {9, 9, 9, 9}));
    EXPECT_EQ(w->GetSize().x, 12);
    EXPECT_EQ(w->GetSize().y, 12);

    w->SetBackgroundColor(0x80FF0000);
    const auto quads = Paint(*w);
    ASSERT_EQ(quads.size(), 9u);
    // The eight border pieces come in this order: left, right, top and bottom edges, then the
    // corners clockwise from top-left. They lie outside the 12 x 12 client area, so the left edge
    // starts at x = -9 with the margin's width of 9.
    const UI::Rect pieces[8] = {{-9, 0, 9, 12}, {12, 0, 9, 12}, {0, -9, 12, 9}, {0, 12, 12, 9},
                                {-9, -9, 9, 9}, {12, -9, 9, 9}, {12, 12, 9, 9}, {-9, 12, 9, 9}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(SameRect(quads[size_t(i)].rect, pieces[i])) << "piece " << i;
        // The border pieces stay white; only the background quad takes the background colour.
        EXPECT_EQ(quads[size_t(i)].color, 0xFFFFFFFF);
    }
    EXPECT_TRUE(SameRect(quads[8].rect, {0, 0, 12, 12}));
    EXPECT_EQ(quads[8].color, 0x80FF0000u);
    EXPECT_EQ(quads[8].index, ui.Atlas().GetSprite(dialog).firstRect);

    w->ShowBorder(false);
    // With the border hidden, only the background quad remains.
    EXPECT_EQ(Paint(*w).size(), 1u);
    w->ShowBackground(false);
    EXPECT_TRUE(Paint(*w).empty());
}

TEST_F(WindowTest, FlagsElevenChangeOnlyTheFrames)
{
    const int button = ui.Atlas().Find("ui/button");  // four frames
    auto w = Make();
    w->SetSprite(button, 0, Window::kAllFromSprite);
    w->SetSize(80, 30);
    // Sprite -1 with these flags leaves both sprites and the 80-wide size as they were; only the
    // frame becomes 2.
    w->SetSprite(-1, 2, 11);
    EXPECT_EQ(w->GetSprite(Window::kBackgroundLayer), button);
    EXPECT_EQ(w->GetSprite(Window::kBorderLayer), button);
    EXPECT_EQ(w->GetSize().x, 80);
    EXPECT_TRUE(SameRect(w->GetBorders(), {6, 6, 6, 6}));
    const auto quads = Paint(*w);
    ASSERT_EQ(quads.size(), 9u);
    const UI::SpriteEntry& entry = ui.Atlas().GetSprite(button);
    EXPECT_EQ(quads[8].index, entry.firstRect + 2);  // the centre of frame 2
    // The centres come first, one rect per frame, then eight piece rects per frame. With four
    // frames, frame 2's left edge is firstRect + 4 + 16.
    EXPECT_EQ(quads[0].index, entry.firstRect + entry.frameCount + 2 * 8);
}

TEST_F(WindowTest, WithoutABorderSpriteTheBordersAreCleared)
{
    auto w = Make();
    w->SetBorders(3, 3, 3, 3);
    w->SetSprite(-1, 0, 0x22);  // no border sprite: zero borders
    EXPECT_TRUE(SameRect(w->GetBorders(), {0, 0, 0, 0}));

    w->SetSprite(ui.Atlas().Find("ui/dialog"), 0, Window::kAllFromSprite);
    w->SetSprite(-1, 0, 0x26);  // the sprite itself set to none, then the borders
    EXPECT_TRUE(SameRect(w->GetBorders(), {0, 0, 0, 0}));
    EXPECT_EQ(w->GetSprite(Window::kBorderLayer), -1);
    EXPECT_EQ(w->GetSize().x, 12);  // the background layer was not touched
}

TEST_F(WindowTest, GetSpriteTestsTheBackgroundFlagFirst)
{
    auto w = Make();
    w->SetSprite(ui.Atlas().Find("ui/dialog"), 0, Window::kBackgroundLayer | Window::kSetSprite);
    w->SetSprite(ui.Atlas().Find("ui/title"), 0, Window::kBorderLayer | Window::kSetSprite);
    const struct Case {
        int layer;
        int sprite;
    } cases[] = {
        {1, ui.Atlas().Find("ui/dialog")},
        {2, ui.Atlas().Find("ui/title")},
        {3, ui.Atlas().Find("ui/dialog")},
        {4, -1},
        {0, -1},
    };
    // Layer 3 carries both layer bits and yields the background sprite. Layers 4 and 0 match
    // neither layer and give -1.
    for (const Case& c : cases) EXPECT_EQ(w->GetSprite(c.layer), c.sprite) << c.layer;
}

}  // namespace
