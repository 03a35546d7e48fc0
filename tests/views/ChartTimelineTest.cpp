#include "views/ChartTimeline.h"

#include "settings/AppConfig.h"
#include "tests/support/FakeMetricBuffer.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/UiTestContext.h"
#include "ui/ImageButton.h"
#include "views/GraphChart.h"
#include "views/IntegralScaler.h"
#include "views/SeriesPlotter.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const AppConfig::Section_chart& Chart()
{
    return TheAppConfig.chart;
}

TEST(ChartTimelineTest, PrefilterAveragesTheLastSizePlusOneIntervals)
{
    struct Case {
        const char* name;
        double size;
        std::vector<double> increments;  // of the accumulated time, per frame
    };
    const Case cases[] = {
        {"size 1 averages the last two", 1, {0.010, 0.015, 0.030}},
        {"size 2 the last three", 2, {0.010, 0.015, 0.070 / 3}},
        {"size 0 filters like 1", 0, {0.010, 0.015, 0.030}},
        {"a negative size filters like 1", -3, {0.010, 0.015, 0.030}},
        {"NaN reads as the default 5", kNaN, {0.010, 0.015, 0.070 / 3}},
    };
    const float intervals[] = {0.010f, 0.020f, 0.040f};
    for (const Case& c : cases) {
        ScopedSetting prefilter(Chart().framerate_prefilter_size, c.size);
        ScopedSetting drift(Chart().drift_protection_threshold, 1e9);  // never re-anchored
        ChartTimeline timeline;
        double previous = 0;
        for (size_t i = 0; i < c.increments.size(); ++i) {
            timeline.Update(0, intervals[i]);
            EXPECT_NEAR(timeline.GetAccumulatedTime() - previous, c.increments[i], 1e-6)
                << c.name << ", frame " << i;
            previous = timeline.GetAccumulatedTime();
        }
    }
}

// 1/60 s frames at 100 pixels per second: now moves by whole pixels, 1 or 2 a frame, and keeps
// the clock's pace.
TEST(ChartTimelineTest, NowAdvancesByWholePixelsAtTheClocksPace)
{
    ScopedSetting speed(Chart().sliding_speed, 100);
    ChartTimeline timeline;
    const double start = 50;
    const int frames = 600;
    timeline.Update(start, 1.0f / 60);
    EXPECT_EQ(timeline.GetNow(), start) << "the first frame anchors now at the clock";
    for (int k = 1; k <= frames; ++k) {
        const double before = timeline.GetNow();
        const double clock = start + k / 60.0;
        timeline.Update(clock, 1.0f / 60);
        const double step = timeline.GetNow() - before;
        const bool wholePixels = std::abs(step - 0.01) < 1e-9 || std::abs(step - 0.02) < 1e-9;
        ASSERT_TRUE(wholePixels) << "frame " << k << " moved " << step;
        ASSERT_LE(std::abs(timeline.GetNow() - clock), 0.01 + 1e-9) << "frame " << k;
    }
    EXPECT_NEAR((timeline.GetNow() - start) / frames, 1.0 / 60, 0.01 / frames);
}

// Jitter within the filters' drift allowance is smoothed: at 100 pixels per second the clock
// would move the charts by 1 to 3 pixels a frame, the filtered rate moves them by 1 or 2.
TEST(ChartTimelineTest, OrdinaryJitterMovesNowByTheFilteredStep)
{
    struct Case {
        const char* name;
        std::vector<double> frames;  // in 1/60 s, repeated
    };
    const Case cases[] = {
        {"alternating 45% short and long", {0.55, 1.45}},
        {"uneven", {1.0, 1.3, 0.7, 1.2, 0.8, 1.45, 0.55}},
    };
    for (const Case& c : cases) {
        ScopedSetting speed(Chart().sliding_speed, 100);
        ChartTimeline timeline;
        double clock = 50;
        timeline.Update(clock, 1.0f / 60);
        for (int k = 1; k <= 600; ++k) {
            const float interval = static_cast<float>(c.frames[k % c.frames.size()] / 60);
            const double before = timeline.GetNow();
            timeline.Update(clock += interval, interval);
            const double step = timeline.GetNow() - before;
            const bool wholePixels = std::abs(step - 0.01) < 1e-9 || std::abs(step - 0.02) < 1e-9;
            ASSERT_TRUE(wholePixels) << c.name << ", frame " << k << " moved " << step;
            ASSERT_LE(std::abs(timeline.GetNow() - clock), 3 / 60.0) << c.name << ", frame " << k;
        }
    }
}

// What a few frames leave in now and the accumulated time.
TEST(ChartTimelineTest, PredictionAfterAFewFrames)
{
    struct Frame {
        double clock;
        float interval;
    };
    struct Case {
        const char* name;
        double speed;
        double prefilter;
        double median;
        double drift;
        std::vector<Frame> frames;
        double now;
        double accumulated;
    };
    const Case cases[] = {
        // The averages are 0.01, 0.01 and 0.505: their median moves now by one pixel, where
        // their mean would move it by 17 or 18; the gap to the accumulated time adds one more.
        {"one long frame moves now by the median step",
         100,
         1,
         2,
         1e9,
         {{0.01, 0.01f}, {0.02, 0.01f}, {0.525, 1.0f}},
         0.04,
         0.525},
        // 1.5 pixels: the two whole-pixel steps are equally close to the accumulated time.
        {"a tie between the whole-pixel steps takes the longer",
         64,
         1,
         1,
         1e9,
         {{0.0234375, 0.0234375f}},
         0.03125,
         0.0234375},
        // The jump empties both queues: the next frame's average and median are its own.
        {"after a clock jump only the new intervals count",
         100,
         1,
         100,
         3,
         {{10, 0.02f}, {10.02, 0.02f}, {10.04, 0.02f}, {20, 0.02f}, {20.05, 0.05f}},
         20.05,
         20.05},
    };
    for (const Case& c : cases) {
        ScopedSetting speed(Chart().sliding_speed, c.speed);
        ScopedSetting prefilter(Chart().framerate_prefilter_size, c.prefilter);
        ScopedSetting median(Chart().framerate_median_filter_size, c.median);
        ScopedSetting drift(Chart().drift_protection_threshold, c.drift);
        ChartTimeline timeline;
        for (const Frame& frame : c.frames) timeline.Update(frame.clock, frame.interval);
        EXPECT_NEAR(timeline.GetNow(), c.now, 1e-6) << c.name;
        EXPECT_NEAR(timeline.GetAccumulatedTime(), c.accumulated, 1e-6) << c.name;
    }
}

// now follows by whole pixels, so it lands within half a pixel of the clock.
TEST(ChartTimelineTest, ClockJumpReanchorsAtTheClock)
{
    ChartTimeline timeline;
    for (int k = 0; k < 30; ++k) timeline.Update(10 + k / 60.0, 1.0f / 60);
    const double before = timeline.GetNow();
    timeline.Update(12.0, 1.0f / 60);  // more than 3 frames away from the prediction
    EXPECT_EQ(timeline.GetAccumulatedTime(), 12.0);
    EXPECT_NEAR(timeline.GetNow(), 12.0, 0.5 / 60);
    const double pixels = (timeline.GetNow() - before) * 60;
    EXPECT_NEAR(pixels, std::round(pixels), 1e-6);
}

// Frames at 30 a second stop for 10 s (the window was hidden) and run again: from the first frame
// back now stays within the allowed drift of the clock (3 frames), whatever came before the stop.
// A slow frame re-anchors the filters, as one does when a window comes over this one; with the
// stop among their few intervals now ran up to 20 s ahead for several frames.
TEST(ChartTimelineTest, AStopOfTheFramesLeavesNowAtTheClock)
{
    constexpr float kFrame = 1.0f / 30;
    const std::vector<float> steady(300, kFrame);
    auto then = [&steady](std::vector<float> more) {
        more.insert(more.begin(), steady.begin(), steady.end());
        return more;
    };
    struct Case {
        const char* name;
        std::vector<float> before;  // frame intervals before the stop
    };
    const Case cases[] = {
        {"after a steady run", steady},
        {"right after a slow frame", then({0.3f})},
        {"a frame after a slow frame", then({0.3f, kFrame})},
        {"two frames after a slow frame", then({0.3f, kFrame, kFrame})},
        {"at the second frame", {kFrame}},
    };
    for (const Case& c : cases) {
        ChartTimeline timeline;
        double clock = 100;
        for (float interval : c.before) timeline.Update(clock += interval, interval);
        clock += 10;
        const double before = timeline.GetNow();
        timeline.ResumeFrames(clock);
        EXPECT_NEAR(timeline.GetNow(), clock, 0.5 / 60)
            << c.name << ": the charts tick at the clock";
        const double pixels = (timeline.GetNow() - before) * 60;
        EXPECT_NEAR(pixels, std::round(pixels), 1e-6) << c.name << ": by whole pixels";
        timeline.Update(clock, 10.0f);
        for (int k = 0; k < 90; ++k) {
            ASSERT_LE(std::abs(timeline.GetNow() - clock), 3 * kFrame + 1e-6)
                << c.name << ", frame " << k << " after the stop: now - clock "
                << timeline.GetNow() - clock;
            timeline.Update(clock += kFrame, kFrame);
        }
    }
}

// Frames far longer or shorter than the rate the filters know, with no stop of the frames the
// main loop could tell: from the first of them on, now stays within a frame of the clock and
// moves right by whole pixels. A long frame after a slow one (a window came over this one), a
// long start-up frame, or fast frames after slow ones used to leave now up to 20 s ahead.
TEST(ChartTimelineTest, FramesOffTheFilteredRateLeaveNowAtTheClock)
{
    constexpr float kFrame = 1.0f / 60;
    const auto repeat = [](size_t count, float interval) {
        return std::vector<float>(count, interval);
    };
    const auto join = [](std::vector<float> a, const std::vector<float>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<float> steady = repeat(300, kFrame);
    struct Case {
        const char* name;
        std::vector<float> before;  // not measured
        std::vector<float> from;    // measured, then two seconds of steady frames
    };
    const Case cases[] = {
        {"a 10 s frame after a slow frame", join(steady, {0.3f}), {10.0f}},
        {"a 10 s frame in a steady run", steady, {10.0f}},
        {"a 5.4 s start-up frame", {kFrame}, {5.4f}},
        {"a 1.3 s frame after a slow frame", join(steady, {0.3f}), {1.3f}},
        {"three 0.6 s frames", steady, repeat(3, 0.6f)},
        {"twenty 0.6 s frames", steady, repeat(20, 0.6f)},
        {"fast frames after a steady 2 fps", repeat(200, 0.5f), {kFrame}},
    };
    for (const Case& c : cases) {
        ScopedSetting speed(Chart().sliding_speed, 60);
        ChartTimeline timeline;
        double clock = 100;
        for (float interval : c.before) timeline.Update(clock += interval, interval);
        double worst = 0;
        int fractionAt = -1;  // the first frame that moved by a fraction of a pixel or back
        int frame = 0;
        for (float interval : join(c.from, repeat(120, kFrame))) {
            const double before = timeline.GetNow();
            timeline.Update(clock += interval, interval);
            const double pixels = (timeline.GetNow() - before) * 60;
            if (fractionAt < 0 && std::abs(pixels - std::max(std::round(pixels), 0.0)) > 1e-6) {
                fractionAt = frame;
            }
            worst = std::max(worst, std::abs(timeline.GetNow() - clock));
            ++frame;
        }
        EXPECT_EQ(fractionAt, -1) << c.name << ": a step by a fraction of a pixel or back";
        EXPECT_LE(worst, kFrame + 1e-6) << c.name << ": max |now - clock| " << worst;
    }
}

// Frame sequences a busy or uneven machine gives, at the default filters and 60 pixels a second:
// now moves right by whole pixels and never back; once a pattern is learnt or a change of rate has
// settled, the steps are even and now stays near the clock. Lasting patterns of short and long
// frames used to scroll 0, 2, 0, 2 or 0, 0, 3 pixels, a rise of the rate to step back 6-7 times,
// and a report of stopped frames to put now between pixels.
TEST(ChartTimelineTest, UnevenFramesScrollEvenlyAndNeverBack)
{
    constexpr double kSpeed = 60;
    const auto frames = [](size_t count, double fps) {
        return std::vector<float>(count, static_cast<float>(1 / fps));
    };
    // The milliseconds given, over and over, for count frames.
    const auto pattern = [](std::vector<double> ms, size_t count) {
        std::vector<float> out;
        for (size_t k = 0; k < count; ++k)
            out.push_back(static_cast<float>(ms[k % ms.size()] / 1000));
        return out;
    };
    const auto jittered = [](size_t count, double fps, double fraction, unsigned seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> jitter(-fraction, fraction);
        std::vector<float> out;
        for (size_t k = 0; k < count; ++k)
            out.push_back(static_cast<float>((1 + jitter(random)) / fps));
        return out;
    };
    const auto join = [](std::vector<float> a, const std::vector<float>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<float> steady = frames(300, 60);
    struct Case {
        const char* name;
        std::vector<float> before;  // judged for whole pixels and backward steps only
        std::vector<float> from;    // the change
        double settle;              // seconds after the change until the steps are judged
        double spread;              // the largest step less the smallest, in pixels
        double lead;                // the largest |now - clock|, in seconds
        size_t resumeEvery = 0;     // frames stopped before every n-th frame of the change
    };
    const Case cases[] = {
        {"steady 60 fps", steady, frames(300, 60), 0, 0, 1 / 60.0},
        {"60 fps with 30 % jitter", steady, jittered(1200, 60, 0.3, 1), 0, 2, 3 / 60.0},
        {"alternating 5 and 28.3 ms", steady, pattern({5, 28.33}, 600), 1, 0, 1 / 60.0},
        {"alternating 4 and 29.3 ms", steady, pattern({4, 29.33}, 600), 1, 0, 1 / 60.0},
        {"alternating 2 and 31.3 ms", steady, pattern({2, 31.33}, 600), 1, 0, 1 / 60.0},
        {"bursts of 1, 1 and 48 ms", steady, pattern({1, 1, 48}, 600), 1, 0, 2 / 60.0},
        {"20 fps, then 60", frames(200, 20), frames(300, 60), 1, 0, 1 / 60.0},
        {"30 fps, then 60", frames(200, 30), frames(300, 60), 1, 0, 1 / 60.0},
        {"2 fps, then 60", frames(100, 2), frames(300, 60), 0, 0, 1 / 60.0},
        {"60 fps, then 15 with 30 % jitter", steady, jittered(150, 15, 0.3, 2), 0.5, 2, 3 / 15.0},
        {"60 fps with 30 % jitter, then 15 with 30 % jitter", jittered(300, 60, 0.3, 3),
         jittered(150, 15, 0.3, 4), 0.5, 2, 3 / 15.0},
        {"a 0.6 s stall", steady, join({0.6f}, frames(120, 60)), 0.61, 0, 1 / 60.0},
        {"three 0.6 s stalls", steady, join({0.6f, 0.6f, 0.6f}, frames(120, 60)), 1.81, 0,
         1 / 60.0},
        {"a 10 s frame", steady, join({10.0f}, frames(120, 60)), 10.01, 0, 1 / 60.0},
        {"a stop every 97 frames with 30 % jitter",
         {},
         jittered(3000, 60, 0.3, 5),
         0,
         inf,
         3 / 60.0,
         97},
    };
    for (const Case& c : cases) {
        ScopedSetting speed(Chart().sliding_speed, kSpeed);
        ChartTimeline timeline;
        double clock = 100;
        double since = 0;  // seconds since the change
        double smallest = inf, largest = -inf, worst = 0;
        const std::vector<float> all = join(c.before, c.from);
        for (size_t k = 0; k < all.size(); ++k) {
            const bool changed = k >= c.before.size();
            float interval = all[k];
            const double before = timeline.GetNow();
            if (changed && c.resumeEvery &&
                (k - c.before.size()) % c.resumeEvery == c.resumeEvery - 1) {
                clock += 1 + interval;
                timeline.ResumeFrames(clock);
                interval += 1;
            } else {
                clock += interval;
            }
            timeline.Update(clock, interval);
            const double pixels = (timeline.GetNow() - before) * kSpeed;
            ASSERT_NEAR(pixels, std::round(pixels), 1e-6) << c.name << ", frame " << k;
            ASSERT_GE(pixels, -1e-6) << c.name << ", frame " << k << " stepped back";
            if (!changed || k == 0 || (since += interval) < c.settle) continue;
            smallest = std::min(smallest, pixels);
            largest = std::max(largest, pixels);
            worst = std::max(worst, std::abs(timeline.GetNow() - clock));
        }
        EXPECT_LE(largest - smallest, c.spread)
            << c.name << ": steps of " << smallest << " to " << largest << " pixels";
        EXPECT_LE(worst, c.lead + 1e-6) << c.name << ": |now - clock| up to " << worst << " s";
    }
}

// A sliding speed outside its range (0 from a settings file or the console) would make now NaN
// for good; it is read within its range instead.
TEST(ChartTimelineTest, SlidingSpeedOutsideItsRangeKeepsNowFinite)
{
    for (double value : {0.0, -60.0, kNaN, 1e9}) {
        ScopedSetting speed(Chart().sliding_speed, value);
        ChartTimeline timeline;
        double clock = 100;
        for (int k = 0; k < 120; ++k) timeline.Update(clock = 100 + k / 60.0, 1.0f / 60);
        EXPECT_TRUE(std::isfinite(timeline.GetNow())) << value;
        EXPECT_LE(std::abs(timeline.GetNow() - clock), 3 / 60.0 + 1e-6) << value;
        EXPECT_TRUE(std::isfinite(timeline.TimeToX(clock - 1, clock, 500))) << value;
    }
}

TEST(ChartTimelineTest, PausesAreRecordedOnceAndTheirTotalIsContinuous)
{
    ChartTimeline timeline;
    timeline.SetPaused(true, 5);
    timeline.SetPaused(true, 6);
    ASSERT_EQ(timeline.GetPauses().size(), 1u);
    EXPECT_EQ(timeline.GetPauses()[0].begin, 5);
    EXPECT_EQ(timeline.GetTotalPausedTime(), 0) << "a pause that has just begun adds nothing";

    timeline.Update(5.5, 0.5f);  // the pause's end follows now
    EXPECT_EQ(timeline.GetPauses()[0].end, timeline.GetNow());

    timeline.SetPaused(false, 7);
    timeline.SetPaused(false, 8);
    EXPECT_EQ(timeline.GetPauses()[0].end, 7);
    EXPECT_FALSE(timeline.IsPaused());
    EXPECT_EQ(timeline.GetTotalPausedTime(), 2);

    timeline.SetPaused(true, 10);
    EXPECT_EQ(timeline.GetTotalPausedTime(), 2);
    timeline.SetPaused(false, 11);
    EXPECT_EQ(timeline.GetTotalPausedTime(), 3);
    EXPECT_EQ(timeline.GetPauses().size(), 2u);
}

// The charts stand still during a pause because its end follows the predicted now, which
// moves by whole pixels and so lags or leads the clock a little.
TEST(ChartTimelineTest, APausesEndFollowsNowUntilItIsResumed)
{
    ScopedSetting speed(Chart().sliding_speed, 100);
    ChartTimeline timeline;
    double clock = 10;
    for (int k = 0; k <= 30; ++k) timeline.Update(clock = 10 + k / 60.0, 1.0f / 60);
    timeline.SetPaused(true, timeline.GetNow());
    // Frames whose clock lies between two pixels.
    for (int k = 31; k <= 32; ++k) {
        timeline.Update(clock = 10 + k / 60.0, 1.0f / 60);
        ASSERT_GT(std::abs(timeline.GetNow() - clock), 1e-6) << "frame " << k << " shows nothing";
        EXPECT_EQ(timeline.GetPauses().back().end, timeline.GetNow()) << "frame " << k;
    }
    timeline.SetPaused(false, clock + 0.001);
    timeline.Update(clock + 1 / 60.0, 1.0f / 60);
    EXPECT_EQ(timeline.GetPauses().back().end, clock + 0.001) << "a resumed pause keeps its end";
}

TEST(ChartTimelineTest, PausesTakeNoRoomOnTheAxis)
{
    ChartTimeline timeline;
    timeline.SetPaused(true, 2);
    timeline.SetPaused(false, 4);
    timeline.SetPaused(true, 6);
    timeline.SetPaused(false, 7);
    struct Case {
        const char* name;
        double t;
        double mapped;
    };
    const Case cases[] = {
        {"before both pauses: shifted by both lengths", 1, 4},
        {"at a pause's beginning", 2, 5},
        {"inside a pause: its end", 3, 5},
        {"at its end", 4, 5},
        {"between the pauses", 5, 6},
        {"inside the newest pause", 6.5, 7},
        {"after every pause", 8, 8},
    };
    for (const Case& c : cases) EXPECT_EQ(timeline.MapTime(c.t), c.mapped) << c.name;

    ScopedSetting speed(Chart().sliding_speed, 100);
    EXPECT_EQ(timeline.TimeToX(8, 8, 500), 500);
    EXPECT_EQ(timeline.TimeToX(7.5, 8, 500), 450);
    EXPECT_EQ(timeline.TimeToX(3, 8, 500), 200) << "a paused stretch has no width";
}

// ---- charts ----------------------------------------------------------------------------------

// The inverse of MapTime: the earliest time whose mapped time reaches the given one; a mapped
// time that a pause covers gives the pause's beginning.
TEST(ChartTimelineTest, UnmapTimeFindsTheEarliestTimeAtAPosition)
{
    ChartTimeline timeline;
    timeline.SetPaused(true, 2);
    timeline.SetPaused(false, 4);
    timeline.SetPaused(true, 6);
    timeline.SetPaused(false, 7);
    struct Case {
        const char* name;
        double mapped;
        double time;
    };
    const Case cases[] = {
        {"after every pause", 8, 8},  {"the newest pause's end", 7, 6},
        {"between the pauses", 6, 5}, {"the older pause's end", 5, 2},
        {"before both pauses", 4, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timeline.UnmapTime(c.mapped), c.time) << c.name;
        EXPECT_EQ(timeline.MapTime(timeline.UnmapTime(c.mapped)), c.mapped) << c.name;
    }
}

class ChartTimelineChartsTest : public ::testing::Test {
protected:
    UI::Handle<GraphChart> MakeChart(float width, float height)
    {
        UI::Handle<GraphChart> chart =
            GraphChart::Create(alloc, &timeline, std::make_unique<IntegralScaler>(0.2f));
        chart->SetSize(width, height);
        return chart;
    }

    test::UiTestContext ui;
    ChartTimeline timeline;
    UI::AllocationInfo alloc{&ui.Context(), nullptr};
};

// The visible duration is what the first chart's plot shows at the sliding speed, pauses
// taking no room; the main window keeps that much history in the buffers.
TEST_F(ChartTimelineChartsTest, VisibleDurationOfTheFirstChart)
{
    ScopedSetting speed(Chart().sliding_speed, 50);
    EXPECT_EQ(timeline.GetVisibleDuration(), 0) << "no charts";
    timeline.Update(100, 1.0f / 60);
    UI::Handle<GraphChart> first = MakeChart(500, 100);
    UI::Handle<GraphChart> second = MakeChart(1000, 100);
    const float plot = timeline.GetPlotRect(*first).width;
    EXPECT_FLOAT_EQ(timeline.GetVisibleDuration(), plot / 50);

    timeline.SetPaused(true, 98);
    timeline.SetPaused(false, 99);
    EXPECT_FLOAT_EQ(timeline.GetVisibleDuration(), plot / 50 + 1) << "the pause adds its length";
}

TEST_F(ChartTimelineChartsTest, UpdateChartLabelsReachesEveryChart)
{
    timeline.Update(100, 1.0f / 60);
    UI::Handle<GraphChart> first = MakeChart(500, 100), second = MakeChart(500, 100);
    auto a = std::make_shared<test::FakeMetricBuffer>(L"a");
    auto b = std::make_shared<test::FakeMetricBuffer>(L"b");
    first->AddMetric(a);
    second->AddMetric(b);
    a->Add(3, 99.5);
    b->Add(4, 99.5);
    EXPECT_EQ(first->GetLabels(0).value, L"");
    timeline.UpdateChartLabels();
    EXPECT_EQ(first->GetLabels(0).value, L"3");
    EXPECT_EQ(second->GetLabels(0).value, L"4");
}

// Switching stacking off leaves every mode that needs it for line mode, so that no chart stays
// in a mode whose button has gone.
TEST_F(ChartTimelineChartsTest, StackedFlagReachesEveryChartOnce)
{
    for (int32_t mode : GraphChart::GetModes()) {
        SCOPED_TRACE(mode);
        UI::Handle<GraphChart> chart = MakeChart(500, 100);
        timeline.SetStackedChartsEnabled(true);
        EXPECT_TRUE(chart->IsStackedAllowed());
        chart->SetMode(mode);
        chart->SetTitle(L"Breakdown");
        timeline.SetStackedChartsEnabled(true);
        EXPECT_EQ(chart->GetMode(), mode) << "an unchanged flag changes nothing";
        timeline.SetStackedChartsEnabled(false);
        const bool leaves = GraphChart::NeedsStacking(mode);
        EXPECT_EQ(chart->GetMode(), leaves ? GraphChart::kLineMode : mode);
        EXPECT_EQ(chart->GetTitle(), leaves ? L"" : L"Breakdown");
        EXPECT_FALSE(chart->GetModeButton()->IsVisible());
    }
    EXPECT_TRUE(GraphChart::NeedsStacking(GraphChart::kStackedMode));
    EXPECT_FALSE(GraphChart::NeedsStacking(GraphChart::kLineMode));
}

TEST_F(ChartTimelineChartsTest, PromptColourStartsFromTheSetting)
{
    ScopedSetting prompt(Chart().prompt_color, double(int32_t(0x80112233)));
    ChartTimeline fresh;
    EXPECT_EQ(fresh.GetPromptColor(), 0x80112233u);
    fresh.SetPromptColor(0x12345678);
    EXPECT_EQ(fresh.GetPromptColor(), 0x12345678u);
}

// A scaler whose only tick reads `text`.
class LabelScaler : public IntegralScaler {
public:
    explicit LabelScaler(const wchar_t* text) : IntegralScaler(0.2f), text_(text) {}
    void GetTickLabels(unsigned, std::vector<ScaleTick>& out) const override
    {
        out.assign(1, ScaleTick{text_, 1});
    }

private:
    std::wstring text_;
};

// Every plot leaves room for the widest tick column of all charts; when the chart that has it
// goes, the plots widen to the widest of those left.
TEST_F(ChartTimelineChartsTest, WidestTickColumnGoesWithItsChart)
{
    const auto make = [&](const wchar_t* tick) {
        UI::Handle<GraphChart> chart =
            GraphChart::Create(alloc, &timeline, std::make_unique<LabelScaler>(tick));
        chart->SetSize(500, 100);
        return chart;
    };
    UI::Handle<GraphChart> narrow = make(L"1"), widest = make(L"100000"), wide = make(L"1000");
    ASSERT_LT(narrow->GetTickColumnWidth(), wide->GetTickColumnWidth());
    ASSERT_LT(wide->GetTickColumnWidth(), widest->GetTickColumnWidth());
    EXPECT_EQ(timeline.GetTickColumnWidth(), widest->GetTickColumnWidth());
    EXPECT_EQ(timeline.GetPlotRect(*narrow).width, 500 - widest->GetTickColumnWidth());

    widest = nullptr;
    EXPECT_EQ(timeline.GetTickColumnWidth(), wide->GetTickColumnWidth());
    EXPECT_EQ(timeline.GetPlotRect(*narrow).width, 500 - wide->GetTickColumnWidth());
    wide = nullptr;
    EXPECT_EQ(timeline.GetPlotRect(*narrow).width, 500 - narrow->GetTickColumnWidth());
    narrow = nullptr;
    EXPECT_EQ(timeline.GetTickColumnWidth(), 0);
}

// Resizing a chart reserves the shared buffers for the widest plot, so painting a dense
// series allocates nothing.
TEST_F(ChartTimelineChartsTest, VertexBuffersFitTheWidestPlot)
{
    UI::Handle<GraphChart> narrow = MakeChart(300, 100), wide = MakeChart(1200, 100);
    const size_t needed = SeriesPlotter::MaxPoints(timeline.GetPlotRect(*wide).width);
    EXPECT_GE(timeline.GetLineBuffer().capacity(), needed);
    EXPECT_GE(timeline.GetStripBuffer().capacity(), needed);
}

}  // namespace
