#include "ui/RangeSlider.h"

#include "tests/support/UiTestContext.h"
#include "ui/ColorTable.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using UI::Handle;
using UI::RangeSlider;
using UI::RangeThumb;

const std::wstring kLabels[] = {L"300", L"600", L"900", L"1200", L"1500"};

// A 200 x 40 slider at the root's origin. Thumbs are 45 x 15 outside (the label font's
// "Fixed" is 25 wide), so step 0 lies at x 37.5 and the five steps are 31.25 apart:
// 37.5, 68.75, 100, 131.25, 162.5, all on the base line y 10.
class RangeSliderTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = UI::Container::Create({&ui.Context()});
        root->SetSize(400, 300);
        slider = RangeSlider::Create({&ui.Context()}, L"CPU, MHz", 0, 0, 200, 40);
        root->AddChild(slider);
        wm.SetRoot(root.Get());
        slider->SelectionCallback = [this](size_t low, size_t high) {
            reports.push_back(std::to_string(low) + "-" + std::to_string(high));
        };
    }
    void Settle()
    {
        for (int i = 0; i < 100 && slider->IsAnimating(); ++i) wm.Tick(0.1f);
        ASSERT_FALSE(slider->IsAnimating());
    }
    void Labelled(int low, int high)
    {
        slider->SetLabels(5, kLabels);
        slider->SetSelection(low, high, true, false);
        Settle();
        reports.clear();
    }
    void Mouse(int type, float x, float y) { wm.OnMouse(type, x, y, 0); }
    RangeThumb& Left() { return *slider->GetLeftThumb(); }
    RangeThumb& Right() { return *slider->GetRightThumb(); }

    test::UiTestContext ui;
    UI::WindowManager& wm = ui.Context().GetWindowManager();
    Handle<UI::Container> root;
    Handle<RangeSlider> slider;
    std::vector<std::string> reports;
};

TEST_F(RangeSliderTest, ANewSliderIsFixedWithHiddenThumbs)
{
    EXPECT_TRUE(slider->IsFixed());
    EXPECT_EQ(Left().GetText(), L"Fixed");
    EXPECT_FALSE(Left().IsVisible());
    EXPECT_FALSE(Right().IsVisible());
    EXPECT_EQ(slider->GetStepCount(), 0u);
    EXPECT_EQ(Left().GetSize().x, 27);
    EXPECT_EQ(Left().GetBorderRight(), 15);
    EXPECT_EQ(Left().GetHotSpotOffset().x, 37.5f);
    EXPECT_EQ(Right().GetHotSpotOffset().x, 7.5f);
    EXPECT_EQ(Left().GetCursor(0, 0), 1);
    EXPECT_EQ(wm.GetTickCount(), 1u);  // from the first resize on

    // No tick marks without labels; the track and the centred caption are drawn.
    ui.Paint(*slider);
    const int bar = ui.Atlas().Find("ui/bar");
    const int track = ui.Atlas().Find("ui/slider");
    size_t bars = 0, tracks = 0, glyphs = 0;
    const uint32_t fontSlot = ui.Font("ui/font/main")->GetTexture();
    for (const auto& q : ui.render.quads) {
        if (q.index == ui.Atlas().GetSprite(bar).firstRect) ++bars;
        if (q.index == ui.Atlas().GetSprite(track).firstRect) ++tracks;
        if (q.slot == fontSlot && q.rect.width > 0) {
            ++glyphs;
            EXPECT_EQ(q.rect.y, 23);  // centred in the lower half: 20 + (20 - 14) / 2
            EXPECT_EQ(q.color, UI::ColorTable["buttonTextNormal"]);
        }
    }
    EXPECT_EQ(bars, 0u);
    EXPECT_EQ(tracks, 1u);
    EXPECT_EQ(glyphs, 7u);  // "CPU, MHz" less its blank, which has no bitmap
}

TEST_F(RangeSliderTest, LabelsShowTheThumbsTickMarksAndSteps)
{
    Labelled(1, 3);
    EXPECT_TRUE(Left().IsVisible());
    EXPECT_EQ(slider->GetStepCount(), 4u);
    EXPECT_EQ(Left().GetText(), L"600");
    EXPECT_EQ(Right().GetText(), L"1200");
    EXPECT_FLOAT_EQ(Left().GetHotSpotX(), 68.75f);
    EXPECT_FLOAT_EQ(Right().GetHotSpotX(), 131.25f);
    EXPECT_FLOAT_EQ(slider->GetThumbDistance(), 62.5f);
    EXPECT_EQ(Left().GetPosition().x, 34);  // outer left edge floor(68.75 - 37.5), border 3
    EXPECT_EQ(Left().GetPosition().y, 5);

    ui.Paint(*slider);
    std::vector<float> ticks;
    const UI::SpriteEntry& bar = ui.Atlas().GetSprite(ui.Atlas().Find("ui/bar"));
    for (const auto& q : ui.render.quads)
        if (q.index == bar.firstRect) ticks.push_back(q.rect.x);
    EXPECT_EQ(ticks, (std::vector<float>{37, 68, 100, 131, 162}));
}

TEST_F(RangeSliderTest, OneLabelDisablesAndCentresBothThumbs)
{
    slider->SetLabels(1, kLabels);
    Settle();
    EXPECT_TRUE(slider->IsFixed());
    EXPECT_EQ(Left().GetText(), L"Fixed");
    EXPECT_FALSE(Left().IsEnabled());
    EXPECT_FALSE(Right().IsEnabled());
    EXPECT_EQ(Left().GetState(), UI::ButtonBase::kDisabled);
    EXPECT_NEAR(Left().GetHotSpotX(), 100, 0.01);
    EXPECT_NEAR(Right().GetHotSpotX(), 100, 0.01);
}

TEST_F(RangeSliderTest, SetSelectionReportsOnlyChanges)
{
    Labelled(0, 0);
    slider->SetSelection(-1, 3, true, true);
    EXPECT_EQ(reports, std::vector<std::string>{"0-3"});
    EXPECT_FLOAT_EQ(Right().GetHotSpotX(), 131.25f);
    EXPECT_NEAR(Left().GetHotSpotX(), 37.5, 0.01);
    slider->SetSelection(-1, 3, true, true);
    slider->SetSelection(1, 2, true, false);
    EXPECT_EQ(reports.size(), 1u);

    slider->SetSelection(2, 2, true, false);
    EXPECT_TRUE(slider->IsFixed());
    EXPECT_EQ(Left().GetText(), L"Fixed");
    slider->SetSelection(1, 3, true, false);
    EXPECT_FALSE(slider->IsFixed());
    EXPECT_EQ(Left().GetText(), L"600");
}

TEST_F(RangeSliderTest, AnAnimatedSelectionGlidesExponentially)
{
    Labelled(0, 0);
    slider->SetSelection(-1, 4, false, false);
    EXPECT_TRUE(slider->IsAnimating());
    const float start = Right().GetHotSpotX();
    EXPECT_NEAR(start, 37.5, 0.01);
    wm.Tick(0.05f);  // one time constant: e^-1 of the way is left
    EXPECT_NEAR(Right().GetHotSpotX(), 162.5 - (162.5 - start) * std::exp(-1.0), 1e-3);
    Settle();
    EXPECT_NEAR(Right().GetHotSpotX(), 162.5, 0.01);
}

TEST_F(RangeSliderTest, DraggingALeftThumbPastTheRightOnePushesItAlong)
{
    Labelled(0, 1);
    Mouse(UI::kMouseLeftDown, 10, 8);  // the left thumb's body, 7 pixels into it
    Mouse(UI::kMouseMove, -500, 8);    // clamped to the first step
    EXPECT_NEAR(Left().GetHotSpotX(), 37.5, 0.01);
    Mouse(UI::kMouseMove, 110, 8);  // 100 pixels on (the settled glide may leave a pixel)
    EXPECT_NEAR(Left().GetHotSpotX(), 137.5, 1);
    EXPECT_EQ(Left().GetStepIndex(), 3u);
    EXPECT_EQ(Left().GetText(), L"1200");  // the label follows the drag
    EXPECT_EQ(Right().GetHotSpotX(), Left().GetHotSpotX());
    EXPECT_EQ(Right().GetStepIndex(), 3u);
    EXPECT_EQ(slider->GetLastChild(), &Left());  // the dragged thumb is on top
    EXPECT_TRUE(reports.empty());
    Mouse(UI::kMouseLeftUp, 110, 8);
    EXPECT_EQ(reports, std::vector<std::string>{"3-3"});
    EXPECT_TRUE(slider->IsFixed());  // released less than 0.1 apart
    EXPECT_TRUE(slider->IsAnimating());
    Settle();
    EXPECT_NEAR(Left().GetHotSpotX(), 131.25, 0.01);
}

TEST_F(RangeSliderTest, ADoubleClickOnTheEdgeOfAFixedPairSpreadsIt)
{
    Labelled(2, 2);
    ASSERT_TRUE(slider->IsFixed());
    // Both edges meet at x 100; the right thumb, added last, takes the pointer.
    Mouse(UI::kMouseLeftDown, 100, 8);
    Mouse(UI::kMouseLeftUp, 100, 8);
    wm.Tick(1);  // the release starts a glide, which must end before a double click counts
    Mouse(UI::kMouseLeftDoubleClick, 100, 8);
    EXPECT_EQ(reports, std::vector<std::string>{"0-4"});
    EXPECT_FALSE(slider->IsFixed());
    Mouse(UI::kMouseLeftUp, 100, 8);
    EXPECT_EQ(reports.size(), 1u);
    Settle();
    EXPECT_NEAR(Left().GetHotSpotX(), 37.5, 0.01);
    EXPECT_NEAR(Right().GetHotSpotX(), 162.5, 0.01);
}

TEST_F(RangeSliderTest, AClickOnTheTrackBringsBothThumbsToTheNearestStep)
{
    Labelled(0, 4);
    Mouse(UI::kMouseLeftDown, 84.375f, 15);  // half way between steps 1 and 2: step 2
    Mouse(UI::kMouseLeftUp, 84.375f, 15);
    EXPECT_EQ(reports, std::vector<std::string>{"2-2"});
    EXPECT_TRUE(slider->IsFixed());
    Settle();
    EXPECT_NEAR(Left().GetHotSpotX(), 100, 0.01);
    EXPECT_NEAR(Right().GetHotSpotX(), 100, 0.01);
    EXPECT_FALSE(slider->OnMouseDown(4, 1, 1, 84, 30));  // below the track
    EXPECT_FALSE(slider->OnMouseDown(4, 2, 1, 84, 15));  // not the left button
}

TEST_F(RangeSliderTest, AfterAResizeTheThumbsGlideToTheirNewSteps)
{
    Labelled(1, 3);
    slider->SetOuterSize(300, 60);
    EXPECT_FLOAT_EQ(Left().GetHotSpotX(), 68.75f);  // at first where they were
    EXPECT_EQ(Left().GetPosition().y, 10);          // on the new base line 15
    Settle();
    EXPECT_NEAR(Left().GetHotSpotX(), 37.5 + 56.25, 0.01);
    EXPECT_NEAR(Right().GetHotSpotX(), 37.5 + 3 * 56.25, 0.01);
}

TEST_F(RangeSliderTest, HoveringTheEdgeOfAFixedPairLightsBothThumbs)
{
    Labelled(2, 2);
    Mouse(UI::kMouseMove, 100, 8);  // the right thumb's edge
    EXPECT_EQ(Right().GetState(), UI::ButtonBase::kHot);
    EXPECT_EQ(Left().GetState(), UI::ButtonBase::kHot);
    Mouse(UI::kMouseMove, 120, 8);  // its body
    EXPECT_EQ(Left().GetState(), UI::ButtonBase::kNormal);
    Mouse(UI::kMouseMove, 100, 8);
    Mouse(UI::kMouseMove, 300, 200);  // away: both thumbs go back
    EXPECT_EQ(Right().GetState(), UI::ButtonBase::kNormal);
    EXPECT_EQ(Left().GetState(), UI::ButtonBase::kNormal);
}

TEST(RangeSliderFontTest, WithoutTheLabelFontTheThumbsShowNoLabel)
{
    test::UiTestContext::Options options;
    options.fonts = false;
    test::UiTestContext ui(options);
    ui.Context().GetFontRegistry().CreateFont(
        "ui/font/main", std::make_shared<test::FixedGlyphRender>(14), nullptr);
    auto slider = RangeSlider::Create({&ui.Context()}, L"", 0, 0, 200, 40);
    slider->SetLabels(5, kLabels);
    RangeThumb& thumb = *slider->GetLeftThumb();
    EXPECT_EQ(thumb.GetLabelFont(), nullptr);
    EXPECT_EQ(thumb.GetSize().x, 2);
    ui.Paint(thumb);
    const uint32_t fontSlot = ui.Font("ui/font/main")->GetTexture();
    for (const auto& q : ui.render.quads) EXPECT_NE(q.slot, fontSlot);
    EXPECT_FALSE(ui.render.quads.empty());  // the thumb's sprite is drawn
}

}  // namespace
