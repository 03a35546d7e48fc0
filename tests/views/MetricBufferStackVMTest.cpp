#include "views/MetricBufferStackVM.h"

#include "tests/support/FakeMetricBuffer.h"

#include <algorithm>
#include <cfloat>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using test::FakeMetricBuffer;
using Points = std::vector<std::string>;

// "top/base@time" per stacked sample; a stacked sample has no band of its own.
Points StackedPoints(const IMetricDataSource& source)
{
    Points out;
    for (uint32_t i = 0; i < source.Count(); ++i) {
        const MetricSample s = source.GetSample(int32_t(i));
        std::ostringstream text;
        text << s.value << "/" << s.base << "@" << s.time;
        if (s.min != s.value || s.max != s.value) text << " band " << s.min << ".." << s.max;
        out.push_back(text.str());
    }
    return out;
}

// A chart's stacked chain over fake buffers, bottom first.
struct Chain {
    explicit Chain(size_t levels)
    {
        for (size_t i = 0; i < levels; ++i) {
            buffers.push_back(std::make_shared<FakeMetricBuffer>());
            models.push_back(std::make_shared<MetricBufferStackVM>(
                buffers.back(), models.empty() ? nullptr : models.back().get()));
        }
    }
    std::vector<std::shared_ptr<FakeMetricBuffer>> buffers;
    std::vector<std::shared_ptr<MetricBufferStackVM>> models;
};

TEST(MetricBufferLineVMTest, PassesTheBuffersSamplesThrough)
{
    auto buffer = std::make_shared<FakeMetricBuffer>(L"metric.gpu");
    buffer->units = L"%";
    buffer->Add(MetricSample{1, 5, 3, 0, 1.0});
    {
        MetricBufferLineVM line(buffer);
        buffer->Add(MetricSample{2, 9, 4, 0, 2.0});
        ASSERT_EQ(line.Count(), 2u);
        EXPECT_EQ(line.GetSample(1).max, 9);
        EXPECT_EQ(line.GetTimestamp(0), 1.0);
        EXPECT_EQ(line.GetMinMax(0, 10), std::make_pair(1.0, 9.0));
        EXPECT_EQ(line.GetUri(), L"metric.gpu");
        EXPECT_EQ(line.GetUnits(), L"%");
        EXPECT_TRUE(line.IsAvailable());
        EXPECT_EQ(buffer->listeners.size(), 1u);
    }
    EXPECT_TRUE(buffer->listeners.empty()) << "the model removes itself from its buffer";
}

TEST(MetricBufferStackVMTest, BottomSeriesShowsItsValuesWithoutBand)
{
    Chain chain(1);
    chain.buffers[0]->Add(MetricSample{1, 5, 3, 0, 1.0});
    chain.buffers[0]->Add(MetricSample{0, 9, 4, 0, 2.0});
    EXPECT_EQ(StackedPoints(*chain.models[0]), (Points{"3/0@1", "4/0@2"}));
    EXPECT_EQ(chain.models[0]->GetMinMax(1.5, 3), std::make_pair(4.0, 4.0));
}

TEST(MetricBufferStackVMTest, SeriesAtTheSameTimesAddUpWithoutExtraPoints)
{
    Chain chain(2);
    for (int t = 1; t <= 4; ++t) {
        chain.buffers[0]->Add(t, t);
        chain.buffers[1]->Add(10.0 * t, t);
    }
    // The first upper sample came while the series below had one sample: it waited for the
    // second. Later ones are stacked as soon as both series have them.
    EXPECT_EQ(StackedPoints(*chain.models[1]), (Points{"11/1@1", "22/2@2", "33/3@3", "44/4@4"}));
    EXPECT_EQ(chain.models[1]->PendingCount(), 0u);
    chain.buffers[0]->Add(5, 5);
    EXPECT_EQ(chain.models[1]->Count(), 4u);
}

// One series' samples: value and time.
using Samples = std::vector<std::pair<double, double>>;

Samples Sampled(size_t count, double firstTime, double step, const std::vector<double>& values)
{
    Samples out;
    for (size_t i = 0; i < count; ++i)
        out.emplace_back(values[i % values.size()], firstTime + i * step);
    return out;
}

// The stack of a chart whose series were whole before it was built.
std::vector<Points> StackedAtOnce(const std::vector<Samples>& series)
{
    std::vector<std::shared_ptr<FakeMetricBuffer>> buffers;
    std::vector<std::shared_ptr<MetricBufferStackVM>> models;
    for (const Samples& samples : series) {
        buffers.push_back(std::make_shared<FakeMetricBuffer>());
        for (auto [value, time] : samples) buffers.back()->Add(value, time);
        models.push_back(std::make_shared<MetricBufferStackVM>(
            buffers.back(), models.empty() ? nullptr : models.back().get()));
    }
    std::vector<Points> out;
    for (const auto& model : models) out.push_back(StackedPoints(*model));
    return out;
}

// A lower series alternating 0 and 10 with an upper one of 1 between its samples: the upper
// band carries the lower peaks at the lower times, however the two arrive.
TEST(MetricBufferStackVMTest, TheStackDoesNotDependOnTheArrivalOrder)
{
    const Samples zigzag = Sampled(9, 0, 1, {0, 10});
    const Samples between = Sampled(8, 0.5, 1, {1});
    EXPECT_EQ(
        StackedAtOnce({zigzag, between})[1],
        (Points{"6/5@0.5", "11/10@1", "6/5@1.5", "1/0@2", "6/5@2.5", "11/10@3", "6/5@3.5", "1/0@4",
                "6/5@4.5", "11/10@5", "6/5@5.5", "1/0@6", "6/5@6.5", "11/10@7", "6/5@7.5"}))
        << "the reference itself";

    struct Case {
        const char* name;
        std::vector<Samples> series;  // bottom first
        std::vector<size_t> lead;     // samples each series is delivered ahead of the others
    };
    const Case cases[] = {
        {"alternating", {zigzag, between}, {0, 0}},
        {"lower two samples ahead", {zigzag, between}, {2, 0}},
        {"upper two samples ahead", {zigzag, between}, {0, 2}},
        {"equal times, lower first", {zigzag, Sampled(9, 0, 1, {3, 4, 5})}, {0, 0}},
        {"equal times, upper ahead", {zigzag, Sampled(9, 0, 1, {3, 4, 5})}, {0, 1}},
        {"three series, the middle ahead",
         {zigzag, between, Sampled(12, 0.25, 0.75, {2, 7})},
         {0, 3, 0}},
        {"three series, the top ahead",
         {zigzag, between, Sampled(12, 0.25, 0.75, {2, 7})},
         {1, 0, 4}},
    };
    for (const Case& c : cases) {
        Chain chain(c.series.size());
        // Round r delivers sample r - lead + max lead of each series that has it.
        size_t maxLead = 0, rounds = 0;
        for (size_t k = 0; k < c.series.size(); ++k) {
            maxLead = std::max(maxLead, c.lead[k]);
            rounds = std::max(rounds, c.series[k].size());
        }
        for (size_t r = 0; r < rounds + maxLead; ++r) {
            for (size_t k = 0; k < c.series.size(); ++k) {
                const size_t index = r + c.lead[k];
                if (index < maxLead) continue;
                const size_t i = index - maxLead;
                if (i < c.series[k].size())
                    chain.buffers[k]->Add(c.series[k][i].first, c.series[k][i].second);
            }
        }
        const std::vector<Points> expected = StackedAtOnce(c.series);
        for (size_t k = 1; k < c.series.size(); ++k)
            EXPECT_EQ(StackedPoints(*chain.models[k]), expected[k]) << c.name << ", series " << k;
    }
}

TEST(MetricBufferStackVMTest, SeriesBetweenEachOthersSamplesAreInterpolated)
{
    Chain chain(2);
    FakeMetricBuffer& lower = *chain.buffers[0];
    FakeMetricBuffer& upper = *chain.buffers[1];
    lower.Add(10, 1);
    lower.Add(20, 2);
    upper.Add(1, 2.5);
    upper.Add(3, 3.5);
    EXPECT_EQ(StackedPoints(*chain.models[1]), Points{}) << "both wait for the series below";
    lower.Add(30, 3);
    // At 2.5 the lower series is interpolated (25); at 3 the upper one (2).
    EXPECT_EQ(StackedPoints(*chain.models[1]), (Points{"26/25@2.5", "32/30@3"}));
    lower.Add(40, 4);
    EXPECT_EQ(StackedPoints(*chain.models[1]), (Points{"26/25@2.5", "32/30@3", "38/35@3.5"}));
}

TEST(MetricBufferStackVMTest, TimesWithin1e8AreOnePoint)
{
    Chain chain(2);
    chain.buffers[0]->Add(10, 1);
    chain.buffers[0]->Add(20, 2);
    chain.buffers[1]->Add(1, 2);
    chain.buffers[1]->Add(2, 2 + 5e-9);
    chain.buffers[0]->Add(30, 3);
    EXPECT_EQ(StackedPoints(*chain.models[1]), (Points{"21/20@2"}));
}

// Where the merge needs a sample before a sequence's first one, the sequence is flat at its
// first value; two samples at one time give the later value.
TEST(MetricBufferStackVMTest, InterpolationAtTheEdgesOfASequence)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> lower;  // value, time
        std::pair<double, double> upper;
        Points expected;
    };
    const Case cases[] = {
        {"own sample before every lower sample", {{50, 5}, {60, 6}}, {1, 1}, {"51/50@1"}},
        {"lower samples within 1e-8 of each other",
         {{10, 1}, {20, 3}, {40, 3 + 5e-9}},
         {1, 3 + 2e-9},
         {"41/40@3"}},
    };
    for (const Case& c : cases) {
        Chain chain(2);
        for (auto [value, time] : c.lower) chain.buffers[0]->Add(value, time);
        chain.buffers[1]->Add(c.upper.first, c.upper.second);
        chain.buffers[0]->Add(100, 10);
        EXPECT_EQ(StackedPoints(*chain.models[1]), c.expected) << c.name;
    }
}

TEST(MetricBufferStackVMTest, NewModelTakesInWhatItsBufferHolds)
{
    auto lower = std::make_shared<FakeMetricBuffer>();
    auto upper = std::make_shared<FakeMetricBuffer>();
    for (int t = 1; t <= 3; ++t) {
        lower->Add(t, t);
        upper->Add(10.0 * t, t + 0.5);
    }
    MetricBufferStackVM bottom(lower, nullptr);
    MetricBufferStackVM top(upper, &bottom);
    EXPECT_EQ(StackedPoints(bottom), (Points{"1/0@1", "2/0@2", "3/0@3"}));
    EXPECT_EQ(StackedPoints(top), (Points{"11.5/1.5@1.5", "17/2@2", "22.5/2.5@2.5", "28/3@3"}));
    EXPECT_EQ(top.PendingCount(), 1u);
}

TEST(MetricBufferStackVMTest, ResetBelowEmptiesEverySeriesAbove)
{
    Chain chain(3);
    for (int t = 1; t <= 6; ++t) {
        for (auto& buffer : chain.buffers) buffer->Add(1, t);
    }
    ASSERT_GT(chain.models[2]->Count(), 0u);
    chain.buffers[0]->Reset();
    for (auto& model : chain.models) EXPECT_EQ(model->Count(), 0u);
    EXPECT_EQ(chain.models[2]->PendingCount(), 0u);
}

TEST(MetricBufferStackVMTest, WaitingSamplesAreCappedWhenTheSeriesBelowStops)
{
    Chain chain(2);
    chain.buffers[0]->Add(0, 1);
    chain.buffers[0]->Add(0, 2);
    const size_t sent = MetricBufferStackVM::kCapacity + 5000;
    for (size_t i = 0; i < sent; ++i) chain.buffers[1]->Add(1, 3 + i * 1e-3);
    EXPECT_EQ(chain.models[1]->PendingCount(), MetricBufferStackVM::kCapacity);

    chain.buffers[0]->Add(0, 1000);
    EXPECT_EQ(chain.models[1]->PendingCount(), 0u);
    ASSERT_EQ(chain.models[1]->Count(), MetricBufferStackVM::kCapacity);
    EXPECT_DOUBLE_EQ(chain.models[1]->GetTimestamp(0), 3 + 5000 * 1e-3) << "the oldest went";
}

// A level holds a point at every time of the levels below too: it grows where it would give up
// a time that the level below still holds, by the bottom's capacity for each series below it,
// and no further than kMaxGrowth times that, whatever a server sends.
TEST(MetricBufferStackVMTest, ALevelGrowsToKeepWhatTheLevelBelowKeeps)
{
    constexpr size_t kCapacity = MetricBufferStackVM::kCapacity;
    struct Case {
        const char* name;
        size_t levels;
        bool lowerSparse;   // the levels below the top: two samples a million seconds apart
        size_t topSamples;  // at 1 kHz
        std::vector<size_t> capacities;
    };
    const Case cases[] = {
        {"at equal times no level grows", 3, false, 3 * kCapacity / 2, {1, 1, 1}},
        {"an upper level at its own times", 2, true, 3 * kCapacity, {1, 2}},
        {"no further than kMaxGrowth", 10, true, 10 * kCapacity, {1, 1, 1, 1, 1, 1, 1, 1, 1, 8}},
    };
    for (const Case& c : cases) {
        Chain chain(c.levels);
        if (c.lowerSparse) {
            for (size_t i = 0; i + 1 < c.levels; ++i) chain.buffers[i]->Add(1, 0);
            for (size_t i = 0; i + 1 < c.levels; ++i) chain.buffers[i]->Add(1, 1e6);
            for (size_t j = 0; j < c.topSamples; ++j) chain.buffers.back()->Add(1, 1 + j * 1e-3);
        } else {
            for (size_t j = 0; j < c.topSamples; ++j)
                for (auto& buffer : chain.buffers) buffer->Add(1, j * 1e-3);
        }
        for (size_t i = 0; i < c.levels; ++i) {
            EXPECT_EQ(chain.models[i]->Capacity(), c.capacities[i] * kCapacity)
                << c.name << ", level " << i;
        }
        const MetricBufferStackVM& top = *chain.models.back();
        ASSERT_EQ(top.Count(), top.Capacity()) << c.name;
        const double newest = (c.lowerSparse ? 1 : 0) + double(c.topSamples - 1) * 1e-3;
        EXPECT_DOUBLE_EQ(top.GetTimestamp(int32_t(top.Count() - 1)), newest)
            << c.name << ": the newest points are kept";
    }
}

TEST(MetricBufferStackVMTest, ModelDestroyedAloneLeavesNoAddressBehind)
{
    Chain chain(3);
    chain.models[1].reset();
    for (int t = 1; t <= 3; ++t) {
        for (auto& buffer : chain.buffers) buffer->Add(1, t);
    }
    EXPECT_EQ(chain.models[0]->Count(), 3u);
    EXPECT_EQ(StackedPoints(*chain.models[2]), (Points{"1/0@1", "1/0@2", "1/0@3"}))
        << "the series above the gap stands on its own";
}

}  // namespace
