#include "views/IntegralScaler.h"

#include "server/FormatMetricValue.h"
#include "tests/support/FakeMetricBuffer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

using test::FakeMetricBuffer;

// Series whose samples lie step seconds apart and end at time 100; each entry is a sample's
// max (and value).
std::unique_ptr<FakeMetricBuffer> Series(const std::vector<double>& values, double step = 0.1)
{
    auto series = std::make_unique<FakeMetricBuffer>();
    for (size_t i = 0; i < values.size(); ++i) {
        series->Add(values[i], 100 - step * double(values.size() - 1 - i));
    }
    return series;
}

std::vector<double> Repeat(double value, size_t count, double last, size_t lastCount)
{
    std::vector<double> v(count, value);
    for (size_t i = 0; i < lastCount; ++i) v.push_back(last);
    return v;
}

TEST(IntegralScalerTest, FindLevelTakesTheFirstThresholdNotBelowTheValue)
{
    struct Case {
        double value;
        unsigned level;
    };
    const Case cases[] = {
        {0, 0},    {0.85, 0}, {0.86, 1},    {2.7182817, 1}, {2.72, 2},
        {20.0, 3}, {21, 4},   {3.9e12, 29}, {3.94e12, 29},  {1e300, 29},
    };
    IntegralScaler scaler(0.2f);
    for (const Case& c : cases) EXPECT_EQ(scaler.FindLevel(c.value), c.level) << c.value;
}

TEST(IntegralScalerTest, LevelTopsLabelsAndPercentRows)
{
    struct Case {
        unsigned level;
        float top;
        const wchar_t* label;
    };
    const Case cases[] = {
        {0, 1, L"1"},       {3, 20, L"20"},    {10, 22000, L"22K"}, {14, 1.2e6f, L"1.2M"},
        {29, 4e12f, L"4T"}, {30, 100, L"100"}, {37, 800, L"800"},
    };
    IntegralScaler scaler(0.2f);
    for (const Case& c : cases) {
        EXPECT_EQ(scaler.GetLevelValue(c.level), c.top) << c.level;
        EXPECT_EQ(scaler.GetLevelLabel(c.level), c.label) << c.level;
    }
    EXPECT_EQ(scaler.GetPercentLevel(1), 30u);
    EXPECT_EQ(scaler.GetPercentLevel(8), 37u);
}

TEST(IntegralScalerTest, TickLabelsAreZeroMiddleAndTop)
{
    IntegralScaler scaler(0.2f);
    std::vector<ScaleTick> ticks{{L"stale", 1}};
    scaler.GetTickLabels(5, ticks);
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[0].text, FormatMetricValue(0));
    EXPECT_EQ(ticks[1].text, FormatMetricValue(75));
    EXPECT_EQ(ticks[2].text, FormatMetricValue(150));
    EXPECT_EQ(ticks[0].value, 0);
    EXPECT_EQ(ticks[1].value, 75);
    EXPECT_EQ(ticks[2].value, 150);
}

TEST(IntegralScalerTest, FitLevelRisesAtOnceAndFallsToTheLowestQuietLevel)
{
    struct Case {
        const char* name;
        unsigned current;
        std::vector<double> maxima;
        unsigned expected;
    };
    const Case cases[] = {
        {"maxima at 10 on level 0 rise to level 3", 0, Repeat(10, 10, 10, 0), 3},
        {"maxima at 2 on level 5 fall to level 1", 5, Repeat(2, 10, 2, 0), 1},
        {"one in ten above the threshold stays", 0, Repeat(0.5, 9, 2, 1), 0},
        {"two in ten above the threshold rise", 0, Repeat(0.5, 8, 2, 2), 1},
        {"a percentage level starts the search at 0", 31, Repeat(10, 10, 10, 0), 3},
        {"values above every threshold stay on the top level", 0, Repeat(1e13, 10, 1e13, 0), 29},
        {"the top level holds them", 29, Repeat(1e13, 10, 1e13, 0), 29},
        {"no samples descend to 0", 7, {}, 0},
    };
    IntegralScaler scaler(0.2f);
    for (const Case& c : cases) {
        auto series = Series(c.maxima);
        const IMetricDataSource* list[] = {series.get()};
        EXPECT_EQ(scaler.FitLevel(c.current, list, 1, 60), c.expected) << c.name;
    }
}

// Charts fit their level every frame: a steady series is read once, not once per level tried.
TEST(IntegralScalerTest, AKeptLevelReadsTheWindowOnce)
{
    IntegralScaler scaler(0.2f);
    auto series = Series(std::vector<double>(1000, 10));
    const IMetricDataSource* one[] = {series.get()};
    EXPECT_EQ(scaler.FitLevel(3, one, 1, 200), 3u) << "10 is above e^2 and below e^3";
    EXPECT_LE(series->reads, 1001u) << "the level below is kept by the newest sample alone";
}

// A mixed chart asks every tick whether its other series reach a level: the walk ends once the
// samples not read yet cannot change the answer.
TEST(IntegralScalerTest, AReachIsToldBeforeTheWholeWindowIsRead)
{
    struct Case {
        const char* name;
        unsigned from;
        double value;
        bool reaches;
        size_t maxReads;
    };
    const Case cases[] = {
        {"every sample above: yes after a fifth of them", 0, 100, true, 201},
        {"no sample above: no once the rest could not make a fifth", 0, 10, false, 840},
        {"from the level, every sample above: the newest one holds it", 6, 100, true, 1},
    };
    IntegralScaler scaler(0.2f);
    for (const Case& c : cases) {
        auto series = Series(std::vector<double>(1000, c.value));
        const IMetricDataSource* one[] = {series.get()};
        EXPECT_EQ(scaler.ReachesLevel(c.from, 5, one, 1, 200), c.reaches) << c.name;
        EXPECT_LE(series->reads, c.maxReads) << c.name;
    }
}

TEST(IntegralScalerTest, FitLevelLooksOnlyAtTheWindowAndTheLoudestSeries)
{
    IntegralScaler scaler(0.2f);
    // Ten loud samples, then ten quiet ones in the last second.
    auto series = Series(Repeat(100, 10, 0.5, 10));
    const IMetricDataSource* one[] = {series.get()};
    EXPECT_EQ(scaler.FitLevel(0, one, 1, 0.5), 0u) << "the loud ones are older than the window";
    EXPECT_EQ(scaler.FitLevel(0, one, 1, 10), 5u);

    auto quiet = Series(Repeat(0.5, 20, 0.5, 0));
    const IMetricDataSource* both[] = {quiet.get(), series.get()};
    EXPECT_EQ(scaler.FitLevel(0, both, 2, 10), 5u);
    EXPECT_EQ(scaler.FitLevel(0, nullptr, 0, 10), 0u);
}

// The fit as the rule states it, the share of exceeding samples computed for each level tried:
// each series is walked back from its newest sample, each finite max counted, and the walk stops
// after a sample older than the newest one minus the window. The axis rises while a share meets
// the raise fraction (or, to tell the tests' power, only while it passes it).
enum class Rise { kAtTheFraction, kPastIt };
unsigned RuleFit(unsigned current, const std::vector<const IMetricDataSource*>& series,
                 double window, Rise rise)
{
    const float raise = 0.2f;
    const auto share = [&](unsigned level) {
        const double threshold = level == 0 ? 0.85f : float(std::exp(double(level)));
        float largest = 0;
        for (const IMetricDataSource* s : series) {
            const uint32_t n = s->Count();
            uint32_t visited = 0, exceeding = 0;
            for (uint32_t i = n; i-- > 0;) {
                const MetricSample sample = s->GetSample(int32_t(i));
                if (std::isfinite(sample.max)) {
                    ++visited;
                    exceeding += sample.max > threshold;
                }
                if (sample.time < s->GetTimestamp(int32_t(n - 1)) - window) break;
            }
            if (visited != 0) largest = std::max(largest, float(exceeding) / float(visited));
        }
        return largest;
    };
    const auto rises = [&](unsigned level) {
        return rise == Rise::kAtTheFraction ? share(level) >= raise : share(level) > raise;
    };
    unsigned level = current >= IntegralScaler::kLevelCount ? 0 : current;
    while (level > 0 && share(level - 1) == 0) --level;
    while (level < IntegralScaler::kTopLevel && rises(level)) ++level;
    return level;
}

// The fit chooses what the rule does, and the check whether a fit reaches a level (which stops
// its walk early), from level 0 and from the level shown, agrees with the fit, of separate series
// and of a stack's, over many random windows of a few bands (so that shares often meet the raise
// fraction exactly), infinities, NaN and times out of order among them.
TEST(IntegralScalerTest, FitAndItsReachAgreeWithTheRuleOverRandomWindows)
{
    const double kInf = std::numeric_limits<double>::infinity();
    // Values on either side of thresholds and of powers of 2, and none that a plot can hold.
    const double values[] = {0.5,      0.85,    1,  2,    2.72,  4,           5,
                             7.389056, 7.3891,  10, 30,   100,   400,         1e10,
                             1e13,     3.93e12, -3, kInf, -kInf, std::nan("")};
    std::mt19937 random(57);
    const auto pick = [&](int from, int to) {
        return std::uniform_int_distribution<int>(from, to)(random);
    };
    IntegralScaler scaler(0.2f);
    int toldApart = 0;  // windows where rising at the fraction and past it differ
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<std::unique_ptr<FakeMetricBuffer>> buffers;
        std::vector<const IMetricDataSource*> series;
        for (int s = pick(0, 3); s > 0; --s) {
            // Mostly one value, some of the next two.
            const int first = pick(0, int(std::size(values)) - 3);
            std::vector<MetricSample> samples(size_t(pick(0, 25)));
            double t = 100 - pick(0, 20) * 0.1;
            for (auto it = samples.rbegin(); it != samples.rend(); ++it, t -= 0.1 * pick(1, 3)) {
                const int k = pick(0, 9);
                // Separate series are judged by their maxima, a stack's by its values.
                const double v = values[first + (k < 6 ? 0 : k < 9 ? 1 : 2)];
                *it = MetricSample{v, v, v, 0, t};
                if (pick(0, 39) == 0) it->time = 100 - pick(0, 40) * 0.1;
            }
            buffers.push_back(std::make_unique<FakeMetricBuffer>());
            buffers.back()->samples = samples;
            series.push_back(buffers.back().get());
        }
        const unsigned current = unsigned(pick(0, 37));
        const double window = pick(1, 40) * 0.1;
        const unsigned expected = RuleFit(current, series, window, Rise::kAtTheFraction);
        toldApart += RuleFit(current, series, window, Rise::kPastIt) != expected;
        scaler.SetSummed(false);
        EXPECT_EQ(scaler.FitLevel(current, series.data(), series.size(), window), expected)
            << "trial " << trial;
        for (const bool summed : {false, true}) {
            scaler.SetSummed(summed);
            for (const unsigned from : {0u, current}) {
                const unsigned fit = scaler.FitLevel(from, series.data(), series.size(), window);
                for (unsigned level = 0; level <= IntegralScaler::kLevelCount; ++level) {
                    EXPECT_EQ(
                        scaler.ReachesLevel(from, level, series.data(), series.size(), window),
                        fit >= level)
                        << "trial " << trial << (summed ? ", summed" : "") << ", from " << from
                        << ", level " << level;
                }
            }
        }
    }
    EXPECT_GT(toldApart, 20) << "windows that tell a rise at the fraction from one past it";
}

// A stacked chart's series: each value is already the top of the stack up to that series. Every
// series is walked from its newest sample back over the window that ends at the newest sample
// of all, and the axis rises on the largest running share of samples above the threshold.
TEST(IntegralScalerTest, SummedSeriesAreJudgedByTheTopOfTheStack)
{
    struct Stacked {
        std::vector<double> tops;
        double step;
    };
    struct Case {
        const char* name;
        std::vector<Stacked> series;  // bottom first
        double window;
        unsigned expected;
    };
    const Case cases[] = {
        {"two stacked series of 0.5 reach 1.0",
         {{Repeat(0.5, 10, 0.5, 0), 0.1}, {Repeat(1, 10, 1, 0), 0.1}},
         60,
         1},
        {"four stacked series of 10 reach 40, not 100",
         {{Repeat(10, 10, 10, 0), 0.1},
          {Repeat(20, 10, 20, 0), 0.1},
          {Repeat(30, 10, 30, 0), 0.1},
          {Repeat(40, 10, 40, 0), 0.1}},
         60,
         4},
        {"a loud newest depth raises the axis though quiet older ones outnumber it",
         {{Repeat(0.5, 9, 2, 1), 0.1}},
         60,
         1},
        {"every series is judged over the same time, however few samples another has in it",
         {{Repeat(0.5, 3, 0.5, 0), 1}, {Repeat(100, 18, 0.5, 2), 0.1}},
         1.5,
         5},
        {"samples older than the window do not count",
         {{Repeat(0.5, 3, 0.5, 0), 1}, {Repeat(100, 5, 0.5, 15), 0.1}},
         1.2,
         0},
    };
    IntegralScaler scaler(0.2f);
    scaler.SetSummed(true);
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<FakeMetricBuffer>> series;
        std::vector<const IMetricDataSource*> list;
        for (const Stacked& s : c.series) {
            series.push_back(Series(s.tops, s.step));
            list.push_back(series.back().get());
        }
        EXPECT_EQ(scaler.FitLevel(0, list.data(), list.size(), c.window), c.expected) << c.name;
    }
}

}  // namespace
