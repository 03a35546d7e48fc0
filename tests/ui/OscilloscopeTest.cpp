/*
 * Tests the Oscilloscope widget: how many samples each trace holds for a given width, the ring of
 * sample sets with its averages, the painting of bars, grid lines, legend and caption, and
 * dragging it with the left button. The fixture creates scopes at (10, 200) without a parent and
 * paints them into the recording renderer, then filters the quads by the "ui/bar" sprite or by a
 * font's texture, so each assertion counts only the parts it checks. A sample is a pair of values,
 * and each push adds one set holding one pair per trace.
 */
#include "ui/Oscilloscope.h"

#include "tests/support/RecordingContainer.h"
#include "tests/support/UiTestContext.h"
#include "ui/DrawContext.h"
#include "ui/WindowManager.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using UI::Handle;
using UI::Oscilloscope;
using Sample = Oscilloscope::Sample;

class OscilloscopeTest : public testing::Test {
protected:
    Handle<Oscilloscope> Make(float width, float height = 70)
    {
        // Not attached to any container; only the drag test puts one under a root.
        return Oscilloscope::Create({&ui.Context()}, 10, 200, width, height);
    }
    // The quads of one painting.
    std::vector<test::RecordingRender::Quad> Paint(Oscilloscope& scope)
    {
        // Cleared first so the returned quads come from this painting alone.
        ui.render.ClearDrawing();
        UI::DrawContext dc(ui.Context());
        dc.BeginFrame();
        scope.OnPaint(dc);
        return ui.render.quads;
    }
    // The "ui/bar" quads among them.
    std::vector<test::RecordingRender::Quad> Bars(Oscilloscope& scope)
    {
        // A bar quad is recognised by the sprite's first rect index together with its sheet's
        // texture slot.
        const UI::SpriteEntry& bar = ui.Atlas().GetSprite(ui.Atlas().Find("ui/bar"));
        const int slot = ui.Atlas().GetSheet(bar.sheet).textureId;
        std::vector<test::RecordingRender::Quad> out;
        for (const auto& q : Paint(scope))
            if (q.index == bar.firstRect && int(q.slot) == slot) out.push_back(q);
        return out;
    }
    // The quads drawn from the window's font page.
    std::vector<test::RecordingRender::Quad>
    Glyphs(const std::vector<test::RecordingRender::Quad>& quads)
    {
        // Glyphs are recognised only by the font's texture slot.
        const int slot = int(ui.Font("ui/font/main")->GetTexture());
        std::vector<test::RecordingRender::Quad> out;
        for (const auto& q : quads)
            if (int(q.slot) == slot) out.push_back(q);
        return out;
    }

    test::EventLog log;
    test::UiTestContext ui;
};

TEST_F(OscilloscopeTest, EachPixelColumnButFiveHoldsOneSample)
{
    const struct Case {
        float width;
        size_t samples;
    } cases[] = {{300, 295}, {300.9f, 295}, {7, 2}, {6, 1}, {0, 1}};
    for (const Case& c : cases) {
        auto scope = Make(c.width);
        EXPECT_EQ(scope->GetSamplesPerTrace(), c.samples) << "width " << c.width;
    }
}

TEST_F(OscilloscopeTest, OnlyAResizeToAnotherSampleCountClearsTheSamples)
{
    auto scope = Make(10);  // 5 samples
    scope->SetTraceCount(1);
    const Sample s(2, 1);
    scope->PushSamples(&s, 1);
    // 10.5 still floors to 5 samples, so the stored set survives.
    scope->SetSize(10.5f, 40);
    EXPECT_EQ(scope->GetStoredSets(), 1u);
    // 11 gives 6 samples; the ring is cleared and reads back as (0, 0).
    scope->SetSize(11, 40);
    EXPECT_EQ(scope->GetSamplesPerTrace(), 6u);
    EXPECT_EQ(scope->GetStoredSets(), 0u);
    Sample out;
    scope->GetSample(0, &out, 1);
    EXPECT_EQ(out, Sample(0, 0));
}

TEST_F(OscilloscopeTest, TheRingKeepsTheLastSetsAndTheirAverages)
{
    auto scope = Make(10);  // 5 samples per trace
    scope->SetTraceCount(2);
    Sample averages[2] = {{9, 9}, {9, 9}};
    scope->GetAverages(averages, 2);  // before any push: zero, not a division by zero
    EXPECT_EQ(averages[0], Sample(0, 0));
    EXPECT_EQ(averages[1], Sample(0, 0));

    const Sample first[2] = {{7, 3}, {5, 5}};
    scope->PushSamples(first, 2);
    scope->GetAverages(averages, 2);
    EXPECT_EQ(averages[0], Sample(7, 3));
    // Five more sets fill the five-slot ring, pushing out the first set.
    for (int i = 0; i < 5; ++i) {
        const Sample s(0, 1);
        scope->PushSamples(&s, 1);  // the second trace keeps the overwritten set's pair
    }
    EXPECT_EQ(scope->GetStoredSets(), 5u);
    scope->GetAverages(averages, 2);
    EXPECT_EQ(averages[0], Sample(0, 1));
    EXPECT_EQ(averages[1], Sample(1, 1));  // 5 / 5: the first set's pair was overwritten

    const Sample last(4, 2);
    scope->PushSamples(&last, 1);
    Sample set[2];
    scope->GetSample(0, set, 2);
    EXPECT_EQ(set[0], Sample(4, 2));
    scope->GetSample(1, set, 2);
    EXPECT_EQ(set[0], Sample(0, 1));
    // Index 0 is the newest set; index 4 is the oldest.
    scope->GetSample(4, set, 1);  // the oldest
    EXPECT_EQ(set[0], Sample(0, 1));
    scope->GetAverages(averages, 1);
    // Trace 0 holds (4, 2) and four (0, 1): the sums 4 and 6, each divided by 5.
    EXPECT_FLOAT_EQ(averages[0].first, 4.0f / 5);
    EXPECT_FLOAT_EQ(averages[0].second, 6.0f / 5);
}

TEST_F(OscilloscopeTest, WithoutTracesSamplesAreIgnored)
{
    // The trace count has not been set, so the push is dropped and the outputs are left untouched.
    auto scope = Make(300);
    const Sample s(1, 2);
    scope->PushSamples(&s, 1);
    Sample out(5, 5);
    scope->GetSample(0, &out, 1);
    scope->GetAverages(&out, 1);
    EXPECT_EQ(out, Sample(5, 5));
    EXPECT_EQ(scope->GetStoredSets(), 0u);
}

TEST_F(OscilloscopeTest, SamplesAreBarsBetweenTheirTwoValuesOnTheValueScale)
{
    auto scope = Make(300, 70);
    scope->SetTraceCount(1);
    const uint32_t red = 0xFF0000FF;
    scope->SetTraceColors(&red, 1);
    const Sample s(0, 1);
    scope->PushSamples(&s, 1);

    const auto bars = Bars(*scope);
    // 295 sample columns for the one trace, then its average bar.
    ASSERT_EQ(bars.size(), 295u + 1);  // every column, then the average
    const auto& newest = bars[294];
    // The newest sample is drawn in the last column, x 294.
    EXPECT_EQ(newest.rect.x, 294);
    EXPECT_EQ(newest.rect.y, 0);
    // The pair (0, 1) spans the whole 70-pixel height.
    EXPECT_EQ(newest.rect.height, 70);
    EXPECT_EQ(newest.rect.width, 1);
    EXPECT_EQ(newest.color, red);
    // A slot with nothing pushed is drawn with zero height.
    EXPECT_EQ(bars[0].rect.height, 0);  // an empty slot
    const auto& average = bars[295];
    // The average bar sits past the sample columns, at x 298, and is 2 pixels wide.
    EXPECT_EQ(average.rect.x, 298);
    EXPECT_EQ(average.rect.width, 2);
    EXPECT_EQ(average.rect.y, 0);
    EXPECT_EQ(average.rect.height, 70);
}

TEST_F(OscilloscopeTest, AnEmptyValueRangeDrawsNoScaledParts)
{
    auto scope = Make(300, 70);
    scope->SetTraceCount(1);
    const Sample s(0, 1);
    scope->PushSamples(&s, 1);
    const Oscilloscope::GridLineEntry line{0.5f, L"half"};
    scope->SetGridLines(&line, 1);
    scope->SetText(L"caption");
    // An empty range drops the sample bars, grid bars and grid labels.
    scope->SetValueRange(2, 2);
    const auto quads = Paint(*scope);
    EXPECT_TRUE(Bars(*scope).empty());
    EXPECT_EQ(Glyphs(quads).size(), 7u);  // the caption alone
}

TEST_F(OscilloscopeTest, GridLinesAreTranslucentBarsWithOutlinedLabels)
{
    auto scope = Make(100, 70);
    const Oscilloscope::GridLineEntry lines[2] = {{0.5f, L"ab"}, {0.25f, nullptr}};
    scope->SetGridLines(lines, 2);
    const auto quads = Paint(*scope);
    const auto bars = Bars(*scope);
    ASSERT_EQ(bars.size(), 2u);
    // 0.5 of 70 is 35, measured from the bottom.
    EXPECT_EQ(bars[0].rect.y, 35);
    EXPECT_EQ(bars[0].rect.width, 100);
    EXPECT_EQ(bars[0].color, 0x77000000u);
    // 0.25 lies 52.5 pixels down, which rounds to 53.
    EXPECT_EQ(bars[1].rect.y, 53);  // floor(52.5 + 0.5)
    const auto glyphs = Glyphs(quads);
    // Only "ab" is drawn; the line with a null label draws no text.
    ASSERT_EQ(glyphs.size(), 9u * 2);  // eight outline copies and the white one
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(glyphs[i].color, 0xFF000000u) << i;
    EXPECT_EQ(glyphs[16].color, 0xFFFFFFFFu);
    // The first outline copy is offset by (1, 0) from the white glyphs.
    EXPECT_EQ(glyphs[0].rect.x, glyphs[16].rect.x + 1);             // first outline offset (1, 0)
    EXPECT_LT(glyphs[16].rect.y + glyphs[16].rect.height, 35 + 1);  // on the line
}

TEST_F(OscilloscopeTest, LegendRowsStackUpFromTheBottomAndShrinkThePlot)
{
    auto scope = Make(100, 70);
    scope->SetTraceCount(3);
    // At 7 pixels a glyph, the first two labels together (112) are wider than the 100-wide scope.
    const std::wstring labels[3] = {L"abcdefgh", L"ijklmnop", L"q"};  // 56, 56 and 7 wide
    scope->SetTraceLabels(labels, 3);
    EXPECT_EQ(scope->GetTraceLabel(1), L"ijklmnop");
    const Sample s[3] = {{0, 1}, {0, 1}, {0, 1}};
    scope->PushSamples(s, 3);

    const auto glyphs = Glyphs(Paint(*scope));
    ASSERT_EQ(glyphs.size(), 17u);
    // The second label does not fit beside the first: a row above it; the third fits.
    EXPECT_EQ(glyphs[8].rect.x, glyphs[0].rect.x);
    EXPECT_EQ(glyphs[0].rect.y - glyphs[8].rect.y, 14);
    EXPECT_EQ(glyphs[16].rect.y, glyphs[8].rect.y);
    EXPECT_EQ(glyphs[16].rect.x, glyphs[0].rect.x + 56);
    const auto bars = Bars(*scope);
    // Each column draws three bars, so the newest column's first bar is index 94 × 3; two 14-pixel
    // legend rows leave 42 pixels of plot.
    EXPECT_EQ(bars[94 * 3].rect.height, 70 - 28);  // the newest set, first trace

    // A hidden trace has neither bars, average nor legend entry, but keeps its sums.
    const bool shown[3] = {true, false, true};
    scope->SetTraceShown(shown, 3);
    // Only the first and third labels: 8 + 1 glyphs.
    EXPECT_EQ(Glyphs(Paint(*scope)).size(), 9u);
    // Two shown traces, each with 95 columns and one average bar.
    EXPECT_EQ(Bars(*scope).size(), 2u * (95 + 1));
    Sample averages[3];
    scope->GetAverages(averages, 3);
    // The hidden trace still keeps its average.
    EXPECT_EQ(averages[1], Sample(0, 1));

    ui.Context().GetFontRegistry().CreateFont(
        "test/wide", std::make_shared<test::FixedGlyphRender>(28), nullptr);
    scope->ApplyFont(ui.Font("test/wide"));  // labels are laid out again
    UI::DrawContext dc(ui.Context());
    ui.render.ClearDrawing();
    scope->OnPaint(dc);
    const int wideSlot = int(ui.Font("test/wide")->GetTexture());
    size_t wide = 0;
    for (const auto& q : ui.render.quads) wide += int(q.slot) == wideSlot;
    // After the font changes, all nine legend glyphs come from the new font's texture.
    EXPECT_EQ(wide, 9u);
}

TEST_F(OscilloscopeTest, ALeftDragMovesItWhileMovable)
{
    auto root = test::RecordingContainer::Create(ui.Context(), "root", log, {0, 0, 800, 600});
    auto scope = Make(300, 70);
    root->AddChild(scope);
    UI::WindowManager& wm = ui.Context().GetWindowManager();
    wm.SetRoot(root.Get());

    // (50, 220) lies inside the scope, so the press captures the mouse.
    wm.OnMouse(UI::kMouseLeftDown, 50, 220, 0);
    EXPECT_EQ(wm.GetCapture(), scope.Get());
    wm.OnMouse(UI::kMouseMove, 80, 200, 0);
    // The move of (30, −20) takes the scope from (10, 200) to (40, 180).
    EXPECT_EQ(scope->GetPosition().x, 40);
    EXPECT_EQ(scope->GetPosition().y, 180);
    wm.OnMouse(UI::kMouseLeftUp, 80, 200, 0);
    EXPECT_EQ(wm.GetCapture(), nullptr);

    scope->SetMovable(false);
    // When the scope is not movable the press is still reported handled, but nothing is captured
    // and later moves leave it in place.
    EXPECT_TRUE(scope->OnMouseDown(UI::Container::kClientRegion, 1, 1, 5, 5));
    EXPECT_EQ(wm.GetCapture(), nullptr);
    wm.OnMouse(UI::kMouseMove, 100, 100, 0);
    EXPECT_EQ(scope->GetPosition().x, 40);
}

}  // namespace
