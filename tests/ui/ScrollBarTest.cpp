/*
 * Exercises the vertical and horizontal scroll bars inside a test UI context. The fixture puts a
 * 108-long vertical bar into a 400 x 300 root, registers the root with the window manager and
 * records every value passed to PositionCallback. Tests set content and page sizes, then move the
 * bar with ScrollTo, with mouse events routed through the window manager, or with arrow clicks.
 * They check thumb geometry, the recorded reports and the window manager's tick count. Animated
 * moves only advance on wm.Tick, so a tick count of 1 means a glide is running and 0 means none
 * is.
 */
#include "ui/ScrollBar.h"

#include "tests/support/UiTestContext.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using UI::Handle;
using UI::ScrollBarVertical;
using UI::Window;

// A vertical bar at (100, 10) in a 400 x 300 root, 108 long: the background sprite's borders
// are 2, 4, 2, 4, so its client area is 5 x 100 and the thumb moves along a 100-pixel track.
class ScrollBarTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = UI::Container::Create({&ui.Context()});
        root->SetSize(400, 300);
        bar = ScrollBarVertical::Create({&ui.Context()}, 100, 10, 108);
        root->AddChild(bar);
        wm.SetRoot(root.Get());
        bar->PositionCallback = [this](float p) { reports.push_back(p); };
    }
    // Content is set before page, both with the leading flag false; for example, page 100 over
    // content 400 gives the thumb a quarter of the track.
    void Sizes(float page, float content)
    {
        bar->SetContentSize(false, content);
        bar->SetPageSize(false, page);
    }
    // Length and offset are read along y from the thumb window, relative to the bar, whose thumb
    // sits at x 0.
    float ThumbLength() const { return bar->GetThumb()->GetSize().y; }
    float ThumbOffset() const { return bar->GetThumb()->GetPosition().y; }
    // Coordinates are the root's, so hit testing runs through the window manager just as for real
    // input.
    void Mouse(int type, float x, float y) { wm.OnMouse(type, x, y, 0); }
    void Click(float x, float y)
    {
        Mouse(UI::kMouseLeftDown, x, y);
        Mouse(UI::kMouseLeftUp, x, y);
    }

    test::UiTestContext ui;
    // Members initialise in declaration order, so ui must stay above this reference into its
    // context.
    UI::WindowManager& wm = ui.Context().GetWindowManager();
    Handle<UI::Container> root;
    Handle<ScrollBarVertical> bar;
    // Every position PositionCallback received, in order, including repeats.
    std::vector<float> reports;
};

TEST_F(ScrollBarTest, ANewBarShowsItsThumbAndHidesItsArrows)
{
    EXPECT_EQ(bar->GetPosition(), 0);
    EXPECT_EQ(bar->GetPageSize(), 0);
    EXPECT_EQ(bar->GetContentSize(), 1);
    EXPECT_FLOAT_EQ(bar->GetStep(), 0.1f);
    EXPECT_TRUE(bar->GetThumb()->IsVisible());
    EXPECT_FALSE(bar->GetFirstArrow()->IsVisible());
    EXPECT_FALSE(bar->GetSecondArrow()->IsVisible());
    EXPECT_FALSE(bar->GetArrowsVisible());
    // The outer length counts both 4-pixel borders around the 100-pixel client: 4 + 100 + 4.
    EXPECT_EQ(bar->GetLength(), 108);
    EXPECT_EQ(bar->GetSize().x, 5);
    EXPECT_EQ(bar->GetSize().y, 100);
    EXPECT_EQ(bar->GetTrackLength(), 100);
    EXPECT_EQ(bar->GetFrame(Window::kBackgroundLayer), 0);
    EXPECT_EQ(bar->GetThumb()->GetSize().x, 5);  // the thumb sprite's centre
    EXPECT_EQ(bar->GetThumb()->GetPosition().x, 0);
    EXPECT_EQ(ThumbLength(), 1);                            // the minimum: page 0
    // Hidden arrows are still laid out: 100 - 8 = 92.
    EXPECT_EQ(bar->GetSecondArrow()->GetPosition().y, 92);  // 8 high, at the far end
    // (5 - 9) / 2 = -2.
    EXPECT_EQ(bar->GetFirstArrow()->GetPosition().x, -2);   // 9 wide, centred on the track
    // No glide has been requested, so nothing is subscribed to ticks.
    EXPECT_EQ(wm.GetTickCount(), 0u);
}

TEST_F(ScrollBarTest, TheThumbShowsTheShareAndPlaceOfThePage)
{
    // Worked numbers: length = track * page / content = 100 * 100 / 400 = 25; offset = (track -
    // length) * position / (content - page), so 75 * 150 / 300 = 37.5 rounds to 38. With arrows
    // the track is 100 - 16 = 84, the thumb is 21, and the offset starts after the 8-pixel first
    // arrow: 8 + 63 = 71 at the end.
    const struct Case {
        const char* name;
        float page, content, position;
        bool arrows;
        float length, offset;
    } cases[] = {
        {"a quarter at the start", 100, 400, 0, false, 25, 0},
        {"a quarter at the end", 100, 400, 300, false, 25, 75},
        {"a quarter half way (rounded)", 100, 400, 150, false, 25, 38},
        {"too small to see: the minimum", 100, 100000, 0, false, 1, 0},
        {"arrows take 16 of the track", 100, 400, 0, true, 21, 8},
        {"arrows, at the end", 100, 400, 300, true, 21, 71},
    };
    // State carries from case to case; each case resets the arrows, the sizes and an immediate
    // position.
    for (const Case& c : cases) {
        bar->SetArrowsVisible(c.arrows);
        Sizes(c.page, c.content);
        bar->ScrollTo(true, false, c.position);
        EXPECT_EQ(ThumbLength(), c.length) << c.name;
        EXPECT_EQ(ThumbOffset(), c.offset) << c.name;
        EXPECT_EQ(bar->GetTrackLength(), c.arrows ? 84 : 100) << c.name;
    }
}

TEST_F(ScrollBarTest, AnImmediateMoveIsClampedAndReportsOnlyAChange)
{
    Sizes(100, 500);
    // The range is 0 to content - page = 400, so 1000 is clamped to 400 and reported.
    bar->ScrollTo(true, true, 1000);
    EXPECT_EQ(bar->GetPosition(), 400);
    EXPECT_EQ(reports, std::vector<float>{400});
    bar->ScrollTo(true, true, 400);
    // The same value reports nothing. The move to 10 is unreported, but -5, clamped to 0, differs
    // from 10 and is reported.
    bar->ScrollTo(true, false, 10);
    bar->ScrollTo(true, true, -5);
    EXPECT_EQ(reports, (std::vector<float>{400, 0}));
    EXPECT_EQ(bar->GetPosition(), 0);
    EXPECT_EQ(wm.GetTickCount(), 0u);
}

TEST_F(ScrollBarTest, AnAnimatedMoveEasesOutOverAFractionOfASecond)
{
    Sizes(100, 500);
    // An animated move only sets the target; the position stays at 0 and one tick subscription
    // starts.
    bar->ScrollTo(false, false, 200);
    EXPECT_EQ(bar->GetPosition(), 0);
    EXPECT_EQ(bar->GetTarget(), 200);
    EXPECT_EQ(wm.GetTickCount(), 1u);
    wm.Tick(0.075f);  // half the time, three quarters of the way
    EXPECT_NEAR(bar->GetPosition(), 150, 1e-3);
    EXPECT_EQ(ThumbOffset(), 30);  // 80 free pixels (the thumb is 20), 150 of 400
    wm.Tick(0.075f);
    EXPECT_EQ(bar->GetPosition(), 200);
    // The glide lasts 0.15 s in total; on reaching the target it lands exactly and unsubscribes.
    EXPECT_EQ(wm.GetTickCount(), 0u);
    ASSERT_EQ(reports.size(), 2u);  // every tick reports, also without notify
    EXPECT_NEAR(reports[0], 150, 1e-3);
    EXPECT_EQ(reports[1], 200);
    // With no glide running, further ticks change and report nothing.
    wm.Tick(0.1f);
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(ScrollBarTest, ASecondMoveRestartsTheGlideFromWhereItIs)
{
    Sizes(100, 500);
    bar->ScrollTo(false, true, 200);
    wm.Tick(0.075f);
    bar->ScrollTo(false, true, 0);
    EXPECT_EQ(wm.GetTickCount(), 1u);  // still one subscription
    wm.Tick(0.075f);
    // The second glide starts from 150 towards 0, so after half its time 150 - 112.5 = 37.5.
    EXPECT_NEAR(bar->GetPosition(), 37.5, 1e-3);  // 150 less three quarters of 150
    wm.Tick(0.075f);
    EXPECT_EQ(bar->GetPosition(), 0);
    EXPECT_EQ(wm.GetTickCount(), 0u);
}

TEST_F(ScrollBarTest, APageLargerThanTheContentHidesTheThumbAndGlidesHome)
{
    bar->SetContentSize(true, 100);
    bar->SetPageSize(true, 40);
    // With page 40 over content 100 the range is 0 to 60, so 50 is accepted.
    bar->ScrollTo(true, false, 50);
    bar->SetPageSize(true, 150);
    EXPECT_FALSE(bar->GetThumb()->IsVisible());
    EXPECT_FALSE(bar->GetFirstArrow()->IsEnabled());
    EXPECT_FALSE(bar->GetSecondArrow()->IsEnabled());
    // The background frame reads 0 when enabled and scrollable, 1 when nothing scrolls, 3 when
    // disabled with nothing to scroll and 2 when disabled but scrollable.
    EXPECT_EQ(bar->GetFrame(Window::kBackgroundLayer), 1);
    EXPECT_EQ(bar->GetFrame(Window::kBorderLayer), 1);
    // With nothing to scroll the range collapses to 0, and the bar glides there.
    EXPECT_EQ(bar->GetTarget(), 0);
    wm.Tick(0.2f);
    EXPECT_EQ(bar->GetPosition(), 0);

    bar->SetEnabled(false);
    EXPECT_EQ(bar->GetFrame(Window::kBackgroundLayer), 3);
    bar->SetPageSize(true, 50);  // scrollable again
    EXPECT_TRUE(bar->GetThumb()->IsVisible());
    EXPECT_TRUE(bar->GetFirstArrow()->IsEnabled());
    EXPECT_EQ(bar->GetFrame(Window::kBackgroundLayer), 2);
}

TEST_F(ScrollBarTest, ShrinkingTheContentReclampsTheTarget)
{
    Sizes(100, 500);
    bar->ScrollTo(true, false, 400);
    bar->SetContentSize(true, 300);
    // Max is now 300 - 100 = 200. Only the target is clamped; the position stays at 400 until
    // ticks glide it down.
    EXPECT_EQ(bar->GetTarget(), 200);
    EXPECT_EQ(bar->GetPosition(), 400);
    wm.Tick(0.15f);
    EXPECT_EQ(bar->GetPosition(), 200);
    // Thumb 100 * 100 / 300 = 33.3; free 66.7 * 200 / 200 rounds to 67.
    EXPECT_EQ(ThumbOffset(), 67);  // a third of the track, at the end of the 67 free pixels
}

TEST_F(ScrollBarTest, DraggingTheThumbFollowsThePointer)
{
    Sizes(100, 400);  // the thumb is 25 long and has 75 pixels to move
    Mouse(UI::kMouseMove, 102, 20);
    EXPECT_TRUE(reports.empty());        // hovering moves nothing
    Mouse(UI::kMouseLeftDown, 102, 20);  // grabbed 10 pixels below its top
    Mouse(UI::kMouseMove, 102, 50);
    // 30 of 75 free pixels maps to 30 / 75 * (400 - 100) = 120.
    EXPECT_EQ(bar->GetPosition(), 120);  // 30 of 75 pixels
    EXPECT_EQ(ThumbOffset(), 30);
    // During a drag each move reports, even an unchanged position.
    Mouse(UI::kMouseMove, 102, 50);  // reported again, unchanged
    Mouse(UI::kMouseMove, 300, 500);
    // The pointer far below clamps the position to the maximum, 300.
    EXPECT_EQ(bar->GetPosition(), 300);
    EXPECT_EQ(reports, (std::vector<float>{120, 120, 300}));
    Mouse(UI::kMouseLeftUp, 300, 500);
    // After release, moves no longer drag.
    Mouse(UI::kMouseMove, 102, 20);
    EXPECT_EQ(bar->GetPosition(), 300);
    EXPECT_EQ(reports.size(), 3u);
}

TEST_F(ScrollBarTest, AThumbThatFillsItsTrackCannotBeDragged)
{
    const struct Case {
        const char* name;
        float length, page, content;
    } cases[] = {
        {"the rounded thumb is the whole track", 108, 100, 100.4f},
        {"the minimum thumb is longer than the track", 8, 1, 1000},
    };
    // SetLength runs before Sizes in each case. A 108 bar rounds its 99.6 thumb up to the whole
    // 100 track; an 8-long bar has a zero track shorter than the 1-pixel minimum thumb. Either way
    // there are no free pixels to map the drag onto.
    for (const Case& c : cases) {
        reports.clear();
        bar->SetLength(c.length);
        Sizes(c.page, c.content);
        bar->ScrollTo(true, false, 0);
        ASSERT_TRUE(bar->GetThumb()->IsVisible()) << c.name;
        Mouse(UI::kMouseLeftDown, 102, 10);
        Mouse(UI::kMouseMove, 102, 60);
        Mouse(UI::kMouseLeftUp, 102, 60);
        EXPECT_EQ(bar->GetPosition(), 0) << c.name;
        // Checks that the offset stays a number even when there are no free pixels to divide by.
        EXPECT_FALSE(std::isnan(ThumbOffset())) << c.name;
        EXPECT_TRUE(reports.empty()) << c.name;
    }
}

TEST_F(ScrollBarTest, TheArrowsStepTowardsEitherEnd)
{
    Sizes(100, 400);
    bar->SetStep(10);
    bar->SetArrowsVisible(true);
    // With arrows shown and step 10, this hits the second arrow and sets the target one step up.
    Click(102, 105);  // the second arrow: 8 high at the bottom
    EXPECT_EQ(bar->GetTarget(), 10);
    wm.Tick(0.15f);
    EXPECT_EQ(bar->GetPosition(), 10);
    Click(102, 105);
    Click(102, 105);  // a step from the position, not from the target
    // Both clicks step from position 10 and set target 20; they do not step from each other's
    // targets.
    EXPECT_EQ(bar->GetTarget(), 20);
    wm.Tick(0.075f);
    Click(102, 105);
    // Half a glide from 10 towards 20 leaves the position at 17.5, so one more step targets 27.5.
    EXPECT_NEAR(bar->GetTarget(), 27.5, 1e-3);
    wm.Tick(0.15f);
    Click(102, 12);  // the first arrow
    wm.Tick(0.15f);
    EXPECT_NEAR(bar->GetPosition(), 17.5, 1e-3);

    // A page of 500 over content 400 leaves nothing to scroll: the target becomes 0 and both
    // arrows are disabled.
    bar->SetPageSize(false, 500);  // nothing to scroll: the arrows are disabled
    wm.Tick(0.15f);
    EXPECT_EQ(bar->GetSecondArrow()->GetState(), UI::ButtonBase::kDisabled);
    Click(102, 105);
    // Clicks on a disabled arrow neither move the target nor start a glide.
    EXPECT_EQ(bar->GetTarget(), 0);
    EXPECT_EQ(wm.GetTickCount(), 0u);
}

TEST_F(ScrollBarTest, AResizeKeepsThePositionInRangeAndTheArrowAtTheEnd)
{
    Sizes(100, 400);
    bar->ScrollTo(true, false, 300);
    // The client grows to 200: the second arrow moves to 200 - 8 and the thumb becomes 200 * 100 /
    // 400 = 50.
    bar->SetLength(208);
    EXPECT_EQ(bar->GetSecondArrow()->GetPosition().y, 192);
    EXPECT_EQ(bar->GetPosition(), 300);
    EXPECT_EQ(ThumbOffset(), 150);  // 200 - 50 free pixels, at the end
    // The position is unchanged, so nothing is reported.
    EXPECT_TRUE(reports.empty());
}

TEST_F(ScrollBarTest, ACallbackMayDestroyTheBarDuringAGlide)
{
    Sizes(100, 500);
    // The callback detaches the bar and drops the last handle while a tick is delivering the
    // report.
    bar->PositionCallback = [this](float) {
        bar->RemoveFromParent();
        bar.Reset();
    };
    bar->ScrollTo(false, true, 200);
    wm.Tick(0.05f);
    EXPECT_FALSE(bar);
    // Destroying the bar ends its tick subscription, so the next tick reaches nothing.
    EXPECT_EQ(wm.GetTickCount(), 0u);
    wm.Tick(0.05f);
}

TEST(ScrollBarHorizontalTest, TheHorizontalBarWorksAlongX)
{
    test::UiTestContext ui;
    auto bar = UI::ScrollBarHorizontal::Create({&ui.Context()}, 0, 0, 108);
    // With borders 4, 2, 4, 2 the 108 length again leaves a 100-long client, now along x.
    EXPECT_EQ(bar->GetSize().x, 100);  // borders 4, 2, 4, 2
    EXPECT_EQ(bar->GetSize().y, 5);
    EXPECT_EQ(bar->GetLength(), 108);
    bar->SetContentSize(false, 400);
    bar->SetPageSize(false, 100);
    bar->ScrollTo(true, false, 300);
    EXPECT_EQ(bar->GetThumb()->GetSize().x, 25);
    EXPECT_EQ(bar->GetThumb()->GetPosition().x, 75);
    EXPECT_EQ(bar->GetThumb()->GetPosition().y, 0);
    // The horizontal second arrow is 7 wide: 100 - 7 = 93.
    EXPECT_EQ(bar->GetSecondArrow()->GetPosition().x, 93);  // 7 wide
}

}  // namespace
