#include "views/ChartAxis.h"

#include "tests/support/FakeMetricBuffer.h"
#include "views/IntegralScaler.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using test::FakeMetricBuffer;

constexpr double kNow = 100;
constexpr double kVisible = 9.5;
constexpr double kRate = 100;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Series {
    std::wstring units;
    double value;  // wobbling by a tenth of itself
    double peak;   // instead of the value from peakFrom to peakTo seconds before now (0: none)
    double silentFor = 0;  // no samples in the last seconds; negative: no samples at all
};

// Ten seconds of each series at 100 samples a second, ending at now.
std::vector<std::unique_ptr<FakeMetricBuffer>> Fill(const std::vector<Series>& series,
                                                    double peakFrom, double peakTo)
{
    std::vector<std::unique_ptr<FakeMetricBuffer>> buffers;
    for (const Series& s : series) {
        buffers.push_back(std::make_unique<FakeMetricBuffer>());
        for (int k = 1000; k >= 0 && s.silentFor >= 0; --k) {
            const double ago = k / kRate;
            if (ago < s.silentFor) break;
            const bool peak = s.peak != 0 && ago <= peakFrom && ago > peakTo;
            buffers.back()->Add(peak ? s.peak : s.value * (1 + 0.1 * std::sin(ago * 7)),
                                kNow - ago);
        }
    }
    return buffers;
}

std::vector<ChartAxis::Series> Drawn(const std::vector<Series>& series,
                                     const std::vector<std::unique_ptr<FakeMetricBuffer>>& buffers)
{
    std::vector<ChartAxis::Series> drawn;
    for (size_t i = 0; i < series.size(); ++i)
        drawn.push_back({buffers[i].get(), series[i].units == L"%"});
    return drawn;
}

ChartAxis::View View(bool summed = false, bool summedPercent = false)
{
    ChartAxis::View view;
    view.now = kNow;
    view.visible = kVisible;
    view.summed = summed;
    view.summedPercent = summedPercent;
    return view;
}

// The level chosen from the one shown, by a chart that followed its data (its fit, with the
// scaler's hysteresis) or that comes back to them (catching up: the level of its data now). The
// window shows 9.5 s: a peak of 1 s is a tenth of it, one of 3 s a third.
TEST(ChartAxisTest, LevelsFromTheLevelShownOrCaughtUp)
{
    struct Case {
        const char* name;
        std::vector<Series> series;
        bool summed;              // stacked tops, percent ones summing their maximum
        double peakFrom, peakTo;  // seconds before now
        unsigned current;
        bool catchUp;
        unsigned level;
    };
    const bool kFit = false;
    const bool kCatchUp = true;
    const Case cases[] = {
        // Ordinary series: the fit rises once a fifth of the window passes a threshold.
        {"a brief 100 on 2 keeps the axis", {{L"ms", 2, 100}}, false, 5, 4, 1, kFit, 1},
        {"a brief 100 on 2, caught up", {{L"ms", 2, 100}}, false, 5, 4, 1, kCatchUp, 5},
        {"a third of the window at 100 raises it", {{L"ms", 2, 100}}, false, 5, 2, 1, kFit, 5},
        {"gone quiet, it falls", {{L"ms", 2, 0}}, false, 0, 0, 5, kFit, 1},
        {"values on a percent level fit from 0", {{L"ms", 10, 0}}, false, 0, 0, 33, kFit, 3},
        // Percent series: the smallest row that holds the values drawn, brief ones too.
        {"percent 30-50", {{L"%", 40, 0}}, false, 0, 0, 0, kFit, 30},
        {"percent with a brief 350", {{L"%", 40, 350}}, false, 5, 4, 30, kFit, 33},
        {"percent with a brief 790", {{L"%", 40, 790}}, false, 5, 4, 30, kFit, 37},
        {"percent with a brief 810", {{L"%", 40, 810}}, false, 5, 4, 30, kFit, 7},
        {"percent with a brief 1,000", {{L"%", 40, 1000}}, false, 5, 4, 30, kFit, 7},
        {"percent with a brief 5,000", {{L"%", 40, 5000}}, false, 5, 4, 7, kFit, 9},
        {"percent with a brief 1,000, caught up", {{L"%", 40, 1000}}, false, 5, 4, 0, kCatchUp, 7},
        // Mixed: the other series decide the kind of axis, from the data in the window.
        {"mixed, a brief 300 ms", {{L"ms", 10, 300}, {L"%", 50, 0}}, false, 5, 4, 32, kFit, 32},
        {"mixed, a brief 300 ms, caught up",
         {{L"ms", 10, 300}, {L"%", 50, 0}},
         false,
         5,
         4,
         30,
         kCatchUp,
         32},
        // The kind follows a fit of the other series with its hysteresis from the level shown:
        // from an ordinary level, from level 0 on the percent rows and catching up.
        {"mixed on 400, a brief 300 ms holds it",
         {{L"ms", 10, 300}, {L"%", 50, 0}},
         false,
         5,
         4,
         6,
         kFit,
         6},
        {"mixed on 150, a brief 60 ms holds it",
         {{L"ms", 10, 60}, {L"%", 50, 0}},
         false,
         5,
         4.8,
         5,
         kFit,
         5},
        {"mixed on 100 %, a brief 60 ms keeps the rows",
         {{L"ms", 10, 60}, {L"%", 50, 0}},
         false,
         5,
         4.8,
         30,
         kFit,
         30},
        {"mixed on 150, a brief 60 ms, caught up",
         {{L"ms", 10, 60}, {L"%", 50, 0}},
         false,
         5,
         4.8,
         5,
         kCatchUp,
         30},
        {"mixed on 400, the others quiet: the rows",
         {{L"ms", 10, 0}, {L"%", 50, 0}},
         false,
         0,
         0,
         6,
         kFit,
         30},
        {"mixed on 150, a brief 300 % takes the rows that hold it",
         {{L"ms", 100, 0}, {L"%", 50, 300}},
         false,
         5,
         4.7,
         5,
         kFit,
         32},
        {"mixed on 1100, a brief 60 ms and a brief 2,000 %: the rows' past holds it",
         {{L"ms", 10, 60}, {L"%", 50, 2000}},
         false,
         1,
         0.7,
         7,
         kFit,
         8},
        {"mixed, the others at 100 decide",
         {{L"ms", 100, 0}, {L"%", 50, 0}},
         false,
         0,
         0,
         30,
         kFit,
         5},
        {"mixed, a percent series raises an ordinary axis",
         {{L"ms", 100, 0}, {L"%", 1000, 0}},
         false,
         0,
         0,
         5,
         kFit,
         7},
        {"mixed, others silent for longer than the plot shows",
         {{L"ms", 1000, 0, 9.6}, {L"%", 50, 0}},
         false,
         0,
         0,
         7,
         kFit,
         30},
        {"mixed, others without samples",
         {{L"ms", 0, 0, -1}, {L"%", 250, 0}},
         false,
         0,
         0,
         0,
         kFit,
         32},
        // Values no plot can hold play no part, in any mode.
        {"percent with a brief +inf", {{L"%", 40, kInf}}, false, 5, 4.8, 30, kFit, 30},
        {"mixed with a brief +inf %",
         {{L"ms", 10, 0}, {L"%", 50, kInf}},
         false,
         5,
         4.8,
         30,
         kFit,
         30},
        {"mixed on 400, a third of the window +inf %",
         {{L"ms", 200, 0}, {L"%", 50, kInf}},
         false,
         5,
         2,
         6,
         kFit,
         6},
        {"a third of the window at +inf keeps the axis",
         {{L"ms", 2, kInf}},
         false,
         5,
         2,
         1,
         kFit,
         1},
        {"a brief +inf, caught up", {{L"ms", 2, kInf}}, false, 5, 4.8, 1, kCatchUp, 1},
        {"a third of a stack's window at +inf keeps the axis",
         {{L"ms", 2, 0}, {L"ms", 4, kInf}},
         true,
         5,
         2,
         1,
         kFit,
         2},
        {"a NaN window with a second of 100: the 100 decides",
         {{L"ms", kNaN, 100}},
         false,
         5,
         4,
         1,
         kFit,
         5},
        // Stacks: each series the top of the stack up to it.
        {"three stacked percent series",
         {{L"%", 50, 0}, {L"%", 100, 0}, {L"%", 150, 0}},
         true,
         0,
         0,
         0,
         kFit,
         32},
        {"stacked percent with a brief 900 on top",
         {{L"%", 50, 0}, {L"%", 100, 900}},
         true,
         5,
         4,
         31,
         kFit,
         7},
        {"a brief stacked 100, caught up",
         {{L"ms", 2, 0}, {L"ms", 4, 100}},
         true,
         5,
         4,
         1,
         kCatchUp,
         5},
        {"a brief stacked +inf, caught up",
         {{L"ms", 2, 0}, {L"ms", 4, kInf}},
         true,
         5,
         4.8,
         1,
         kCatchUp,
         2},
        {"stacked percent with a brief +inf on top",
         {{L"%", 50, 0}, {L"%", 100, kInf}},
         true,
         5,
         4.8,
         31,
         kFit,
         31},
    };
    for (const Case& c : cases) {
        IntegralScaler scaler(0.2f);
        scaler.SetSummed(c.summed);
        ChartAxis axis(scaler);
        const auto buffers = Fill(c.series, c.peakFrom, c.peakTo);
        if (c.catchUp) axis.CatchUp();
        const auto choice =
            axis.Choose(c.current, Drawn(c.series, buffers), View(c.summed, c.summed));
        ASSERT_TRUE(choice) << c.name;
        EXPECT_EQ(choice->level, c.level) << c.name;
        EXPECT_EQ(choice->atOnce, c.catchUp) << c.name;
        EXPECT_FALSE(axis.IsCatchingUp()) << c.name;
    }
}

// A mixed line chart that followed its data every frame and one that comes back to them show
// the same level at every moment, and it holds the values drawn: an "ms" series at 10 with 0.2 s
// of 60 at 3 s, a "%" series at 50 with 1 s of 1,000 % at 5 s and 0.3 s of 2,000 % at 8 s.
TEST(ChartAxisTest, AMixedChartThatStayedAgreesWithOneThatComesBack)
{
    struct Peak {
        double from, to, value;
    };
    const std::vector<Peak> peaks[] = {{{3, 3.2, 60}}, {{5, 6, 1000}, {8, 8.3, 2000}}};
    const double values[] = {10, 50};
    FakeMetricBuffer ms, percent;
    FakeMetricBuffer* buffers[] = {&ms, &percent};
    const std::vector<ChartAxis::Series> drawn = {{&ms, false}, {&percent, true}};
    IntegralScaler scaler(0.2f);
    ChartAxis stayed(scaler);
    unsigned level = 0;
    int sample = 0;
    for (int frame = 1; frame <= 95; ++frame) {
        const double now = frame / 10.0;
        double highest = 0;
        for (; sample / kRate <= now + 1e-9; ++sample) {
            const double t = sample / kRate;
            for (size_t i = 0; i < 2; ++i) {
                double value = values[i];
                for (const Peak& peak : peaks[i])
                    if (t >= peak.from && t < peak.to) value = peak.value;
                buffers[i]->Add(value, t);
            }
        }
        for (FakeMetricBuffer* buffer : buffers)
            highest = std::max(highest, buffer->GetMinMax(now - kVisible, now).second);
        ChartAxis::View view;
        view.now = now;
        view.visible = kVisible;
        const auto choice = stayed.Choose(level, drawn, view);
        ASSERT_TRUE(choice) << now;
        level = choice->level;
        ChartAxis back(scaler);
        back.CatchUp();
        const auto caughtUp = back.Choose(level, drawn, view);
        ASSERT_TRUE(caughtUp) << now;
        EXPECT_EQ(level, caughtUp->level) << "at " << now << " s";
        EXPECT_LE(highest, scaler.GetLevelValue(level)) << "at " << now << " s";
    }
    EXPECT_EQ(scaler.GetLevelValue(level), 3000);
}

// A mixed chart's kind of axis holds as its level does: other series whose share above the
// threshold under the top of 150 hovers about the raise fraction (frame times of about 50 ms beside
// a "%" series at 30) keep the kind they took; a fit from level 0 on every choice would flip it
// with every crossing. Choices are made as a chart makes them: 60 a second, none during the 0.7 s
// glide to a new level, the first one at once.
TEST(ChartAxisTest, AMixedChartsKindOfAxisHoldsStill)
{
    using Random = std::mt19937;
    struct Case {
        const char* name;
        double rate;  // samples a second
        double seconds;
        double (*other)(double t, Random& random);  // the "ms" series
        bool summed;                                // the "%" series at 30 stacked on it
    };
    const Case cases[] = {
        {"50 ms with 0.2 s of 60 each second, 20 Hz", 20, 30,
         [](double t, Random&) { return std::fmod(t, 1) < 0.2 - 1e-9 ? 60.0 : 50.0; }, false},
        {"gaussian 50 +- 5.4, 60 Hz", 60, 60,
         [](double, Random& random) { return std::normal_distribution<>(50, 5.4)(random); }, false},
        {"60 for 2 s of every 10 s", 20, 110,
         [](double t, Random&) { return std::fmod(t, 10) < 2 - 1e-9 ? 60.0 : 50.0; }, false},
        {"stacked under 30 %, gaussian 50 +- 5.4, 60 Hz", 60, 60,
         [](double, Random& random) { return std::normal_distribution<>(50, 5.4)(random); }, true},
    };
    constexpr double kFps = 60;
    constexpr double kGlide = 0.7;
    for (const Case& c : cases) {
        Random random(60);
        IntegralScaler scaler(0.2f);
        scaler.SetSummed(c.summed);
        ChartAxis axis(scaler);
        FakeMetricBuffer ms, percent;
        const std::vector<ChartAxis::Series> drawn = {{&ms, false}, {&percent, true}};
        axis.CatchUp();
        unsigned level = 0, target = 0;
        double glideEnds = 0;
        int changes = 0;
        int sample = 0;
        for (int frame = 0; frame <= c.seconds * kFps; ++frame) {
            const double now = frame / kFps;
            for (; sample / c.rate <= now + 1e-9; ++sample) {
                const double t = sample / c.rate;
                const double value = c.other(t, random);
                ms.Add(value, t);
                percent.Add(c.summed ? value + 30 : 30, t);
            }
            if (target != level) {
                if (now < glideEnds) continue;
                level = target;
            }
            ChartAxis::View view;
            view.now = now;
            view.visible = kVisible;
            view.summed = c.summed;
            const auto choice = axis.Choose(level, drawn, view);
            ASSERT_TRUE(choice) << c.name;
            if (choice->level == level) continue;
            if (choice->atOnce) {
                level = target = choice->level;
                continue;
            }
            target = choice->level;
            glideEnds = now + kGlide;
            ++changes;
        }
        EXPECT_LE(changes, 1) << c.name;
        EXPECT_EQ(scaler.GetLevelValue(level), 150) << c.name << ": the kind of the others";
    }
}

// A chart reads each series' window about once a choice, whatever the units: a percent or mixed
// chart reads no more samples than an ordinary one, but for the fifth of its other series'
// windows that tells a mixed chart's axis is ordinary.
TEST(ChartAxisTest, EverySeriesIsReadAboutOnceAChoice)
{
    struct Case {
        const char* name;
        std::vector<Series> series;
        double windows;  // how many of its windows a choice may read of a series
    };
    const Case cases[] = {
        {"ordinary", {{L"ms", 10, 0}, {L"ms", 12, 0}}, 1},
        {"percent", {{L"%", 40, 0}, {L"%", 60, 0}}, 1},
        {"mixed, percent axis", {{L"ms", 10, 0}, {L"%", 60, 0}}, 1},
        {"mixed, ordinary axis", {{L"ms", 1000, 0}, {L"%", 60, 0}}, 1.2},
    };
    for (const Case& c : cases) {
        IntegralScaler scaler(0.2f);
        ChartAxis axis(scaler);
        const auto buffers = Fill(c.series, 0, 0);
        const auto drawn = Drawn(c.series, buffers);
        // Settled on its level, as a chart is on most frames.
        const auto settled = axis.Choose(0, drawn, View());
        ASSERT_TRUE(settled) << c.name;
        for (const auto& buffer : buffers) buffer->reads = 0;
        ASSERT_TRUE(axis.Choose(settled->level, drawn, View())) << c.name;
        for (const auto& buffer : buffers)
            EXPECT_LE(double(buffer->reads), c.windows * buffer->Count()) << c.name;
    }
}

// A chart with nothing to draw chooses nothing, and its first samples show their level at once;
// then it fits.
TEST(ChartAxisTest, CatchesUpAfterEmptySeries)
{
    IntegralScaler scaler(0.2f);
    ChartAxis axis(scaler);
    FakeMetricBuffer buffer;
    const std::vector<ChartAxis::Series> drawn = {{&buffer, false}};
    EXPECT_FALSE(axis.Choose(5, drawn, View())) << "no samples, no level";
    EXPECT_TRUE(axis.IsCatchingUp());
    buffer.Add(2, kNow - 0.1);
    auto choice = axis.Choose(5, drawn, View());
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->level, 1u) << "the first sample's level";
    EXPECT_TRUE(choice->atOnce);
    choice = axis.Choose(1, drawn, View());
    ASSERT_TRUE(choice);
    EXPECT_FALSE(choice->atOnce) << "then the fit";
}

}  // namespace
