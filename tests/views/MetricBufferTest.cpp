/*
 * Exercises the metric buffers that an ActiveMetricsPool hands out, fed through a fake MetricFeed
 * that plays the server. The tests cover the sample cap, the time window, recording, per-flag
 * client averaging, resets on a profiled-context switch, and name, units and availability taken
 * from the server's metric list. They also cover min/max queries, listener order and subscription
 * lifetime. The fixture attaches one metric and shares its feed and pool across most tests, while
 * tests that need other flags or metric lists build their own feed and pool.
 */
#include "views/MetricBuffer.h"

#include "tests/support/MetricFeed.h"
#include "views/ActiveMetricsPool.h"

#include <cfloat>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::wstring kUri = L"metric.dx.fps";

// Counts what a buffer reports: added sums the counts passed to each OnSamplesAdded, so one batch
// can add many, and resets counts OnBufferReset calls.
class BufferLog : public IMetricBufferListener {
public:
    void OnSamplesAdded(int32_t count) override { added += count; }
    void OnBufferReset() override { ++resets; }
    int added = 0;
    int resets = 0;
};

// Copies every sample in index order; index 0 is the oldest, as the capacity test shows.
std::vector<MetricSample> Samples(const IMetricDataSource& source)
{
    std::vector<MetricSample> out;
    for (uint32_t i = 0; i < source.Count(); ++i) out.push_back(source.GetSample(int32_t(i)));
    return out;
}

// std::to_string prints doubles with six decimals, so described samples that differ only below
// that compare equal.
std::string Describe(const MetricSample& s)
{
    return std::to_string(s.value) + " [" + std::to_string(s.min) + "," + std::to_string(s.max) +
           "] base " + std::to_string(s.base) + " t " + std::to_string(s.time);
}

std::vector<std::string> Describe(const std::vector<MetricSample>& samples)
{
    std::vector<std::string> out;
    for (const MetricSample& s : samples) out.push_back(Describe(s));
    return out;
}

// SetUp lists kUri with the name "Frame rate" and the units "fps" before the pool is built.
// TearDown restores g_averagingInterval because several tests assign that global, and the value
// would otherwise carry into later tests.
class MetricBufferTest : public testing::Test {
protected:
    void SetUp() override { feed.Attach({test::MetricFeed::Metric(kUri, L"Frame rate", L"fps")}); }
    void TearDown() override { g_averagingInterval = 1.0; }

    // Each call asks the pool for kUri; the label is only the fallback name for a metric the
    // server does not list.
    std::shared_ptr<IMetricBuffer> Buffer() { return pool.GetBuffer(kUri, L"caller's label"); }

    test::MetricFeed feed;
    ActiveMetricsPool pool{&feed.api};
};

TEST_F(MetricBufferTest, EmptyBufferHasNoSamplesAndTheWidestMinMax)
{
    auto buffer = Buffer();
    EXPECT_EQ(buffer->Count(), 0u);
    // With no samples the range comes back inverted, min DBL_MAX above max -DBL_MAX, which callers
    // can tell from any real range.
    EXPECT_EQ(buffer->GetMinMax(-1e9, 1e9), std::make_pair(DBL_MAX, -DBL_MAX));
}

TEST_F(MetricBufferTest, KeepsTheNewest10000Samples)
{
    auto buffer = Buffer();
    std::vector<std::pair<std::wstring, MetricSample>> batch;
    // 10001 samples with values 0..10000 arrive 1 ms apart in one batch; the cap of 10000 drops
    // value 0, so index 0 holds 1 and the last index holds 10000, yet listeners hear of all 10001.
    for (int i = 0; i <= 10000; ++i) {
        batch.push_back({kUri, MetricSample{0, 0, double(i), 0, 100 + i * 1e-3}});
    }
    BufferLog log;
    buffer->AddListener(&log);
    feed.Send(batch);
    buffer->RemoveListener(&log);

    ASSERT_EQ(buffer->Count(), 10000u);
    EXPECT_EQ(buffer->GetSample(0).value, 1);
    EXPECT_EQ(buffer->GetSample(9999).value, 10000);
    EXPECT_EQ(log.added, 10001);
}

TEST_F(MetricBufferTest, WindowDropsOnlySamplesOlderThanItBeforeTheArrival)
{
    struct Case {
        const char* name;
        double second;
        uint32_t expectedCount;
    };
    // With a 1 s window, the sample at 10 is measured against the arriving one: at 11.0 it is not
    // older than 11 - 1 and stays, while at 11.000001 it is older and goes.
    const Case cases[] = {
        {"exactly one window later keeps the oldest", 11.0, 2},
        {"a little later drops it", 11.000001, 1},
    };
    for (const Case& c : cases) {
        auto buffer = Buffer();
        buffer->SetTimeWindow(1.0);
        feed.Send(kUri, 1, 10.0);
        feed.Send(kUri, 2, c.second);
        EXPECT_EQ(buffer->Count(), c.expectedCount) << c.name;
        EXPECT_EQ(buffer->GetSample(int32_t(buffer->Count() - 1)).value, 2) << c.name;
    }
}

TEST_F(MetricBufferTest, NewWindowTakesEffectWithTheNextSample)
{
    auto buffer = Buffer();
    // Samples sit at times 10..14; the new window trims nothing by itself, and the sample at 15
    // then drops those older than 15 - 2 = 13.
    for (int t = 0; t < 5; ++t) feed.Send(kUri, t, 10.0 + t);
    buffer->SetTimeWindow(2.0);
    EXPECT_EQ(buffer->Count(), 5u);
    feed.Send(kUri, 5, 15.0);
    ASSERT_EQ(buffer->Count(), 3u);  // 13, 14, 15
    EXPECT_EQ(buffer->GetTimestamp(0), 13.0);
}

TEST_F(MetricBufferTest, RecordingStoresOnlySamplesFromItsStart)
{
    auto buffer = Buffer();
    // Turning recording on at local time 5 sets the start; a sample stamped 4.9 is before it and
    // is dropped even though it arrives afterwards, and repeating SetRecording(true) at time 7
    // leaves the start at 5, so the sample at 6 is kept.
    pool.SetRecording(false);
    feed.Send(kUri, 1, 4.0);
    EXPECT_EQ(buffer->Count(), 0u) << "nothing is stored while recording is off";

    feed.api.SetLocalTime(5.0);
    pool.SetRecording(true);
    feed.Send(kUri, 2, 4.9);  // sent late for the paused stretch
    feed.Send(kUri, 3, 5.0);

    feed.api.SetLocalTime(7.0);
    buffer->SetRecording(true);  // unchanged: the start stays at 5
    feed.Send(kUri, 4, 6.0);

    const std::vector<MetricSample> samples = Samples(*buffer);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].value, 3);
    EXPECT_EQ(samples[1].value, 4);
}

TEST_F(MetricBufferTest, BufferMadeWhileRecordingIsOffStoresNothing)
{
    pool.SetRecording(false);
    auto buffer = Buffer();
    feed.Send(kUri, 1, 4.0);
    EXPECT_EQ(buffer->Count(), 0u);
}

// Without client averaging, two samples with one timestamp are both stored unchanged.
TEST_F(MetricBufferTest, WithoutClientAveragingSamplesPassUnchanged)
{
    auto buffer = Buffer();
    feed.Send(kUri, MetricSample{1, 5, 3, 0, 2.5});
    feed.Send(kUri, MetricSample{2, 6, 4, 0, 2.5});
    EXPECT_EQ(Describe(Samples(*buffer)),
              (std::vector<std::string>{Describe(MetricSample{1, 5, 3, 0, 2.5}),
                                        Describe(MetricSample{2, 6, 4, 0, 2.5})}));
}

TEST_F(MetricBufferTest, ClientAveragingPerAggregationFlag)
{
    struct Input {
        double time;
        double value;
        double min;
        double max;
    };
    struct Case {
        const char* name;
        uint32_t flags;
        double intervalMs;
        std::vector<Input> inputs;
        // Expected samples are written min, max, value, base, time, and each period is stamped
        // with its start.
        std::vector<MetricSample> expected;  // min, max, value, base, time
    };
    // In the first case the period opened at 0 lasts 100 ms; the input at 0.10 reaches its end, is
    // counted in it (mean of 1, 2 and 6 is 3) and opens the next period, so the second output is
    // the mean of 6, 10 and 2, which is 6. The harmonic case gives 3 / (1/10 + 1/20 + 1/20) = 15;
    // with 0 and -1 counted but adding no reciprocal it gives 3 / (1/10) = 30.
    const Case cases[] = {
        {"mean; the closing input opens the next period",
         0,
         100,
         {{0.00, 1, 1, 1}, {0.05, 2, 2, 2}, {0.10, 6, 6, 6}, {0.15, 10, 10, 10}, {0.20, 2, 2, 2}},
         {{1, 6, 3, 0, 0.00}, {2, 10, 6, 0, 0.10}}},
        {"min and max span the period's inputs",
         0,
         100,
         {{0.00, 5, 4, 6}, {0.05, 5, 1, 9}, {0.10, 5, 3, 7}},
         {{1, 9, 5, 0, 0.00}}},
        {"reciprocals give the harmonic mean",
         MetricBuffer::kAverageReciprocals,
         100,
         {{0.00, 10, 10, 10}, {0.05, 20, 20, 20}, {0.10, 20, 20, 20}},
         {{10, 20, 15, 0, 0.00}}},
        {"harmonic mean: zero and negative values count but add nothing",
         MetricBuffer::kAverageReciprocals,
         100,
         {{0.00, 0, 0, 0}, {0.05, -1, -1, -1}, {0.10, 10, 10, 10}},
         {{-1, 10, 30, 0, 0.00}}},
        {"harmonic mean of zeros is 0",
         MetricBuffer::kAverageReciprocals,
         100,
         {{0.00, 0, 0, 0}, {0.10, 0, 0, 0}},
         {{0, 0, 0, 0, 0.00}}},
        {"latest only keeps the period's last value",
         MetricBuffer::kLatestOnly,
         100,
         {{0.00, 5, 5, 5}, {0.05, 7, 7, 7}, {0.10, 9, 9, 9}, {0.15, 1, 1, 1}, {0.20, 4, 4, 4}},
         {{5, 9, 9, 0, 0.00}, {1, 9, 4, 0, 0.10}}},
        {"latest only with reciprocals is the latest value",
         MetricBuffer::kLatestOnly | MetricBuffer::kAverageReciprocals,
         100,
         {{0.00, 5, 5, 5}, {0.10, 8, 8, 8}},
         {{5, 8, 8, 0, 0.00}}},
        {"interval 0: every input closes a period that shares its start",
         0,
         0,
         {{1, 4, 4, 4}, {2, 6, 6, 6}},
         {{4, 4, 4, 0, 1}, {4, 6, 5, 0, 1}}},
    };
    // A fresh feed and pool per case, because the aggregation flags travel in the listed metric's
    // value1 and are read when the buffer is made.
    for (const Case& c : cases) {
        test::MetricFeed feed;
        MetricInfo metric = test::MetricFeed::Metric(kUri);
        metric.value1 = c.flags;
        feed.Attach({metric});
        feed.EnableClientAveraging();
        g_averagingInterval = c.intervalMs;
        ActiveMetricsPool pool(&feed.api);
        auto buffer = pool.GetBuffer(kUri, L"");
        for (const Input& in : c.inputs) {
            feed.Send(kUri, MetricSample{in.min, in.max, in.value, 0, in.time});
        }
        std::vector<std::string> expected;
        for (const MetricSample& s : c.expected) expected.push_back(Describe(s));
        EXPECT_EQ(Describe(Samples(*buffer)), expected) << c.name;
    }
}

// The first sample is stored as sent. After averaging begins, 2 at 5.0 opens a period and 4 at
// 5.125 is past 5.1 and closes it, giving mean 3 stamped 5.0.
TEST_F(MetricBufferTest, AveragingStartsAfreshWhenClientAveragingBegins)
{
    auto buffer = Buffer();
    g_averagingInterval = 100;
    feed.Send(kUri, 1, 0.0);  // the server averages: stored as it is
    feed.EnableClientAveraging();
    feed.Send(kUri, 2, 5.0);
    feed.Send(kUri, 4, 5.125);
    const std::vector<MetricSample> samples = Samples(*buffer);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[1].time, 5.0);
    EXPECT_EQ(samples[1].value, 3);
}

// A switch of the profiled context resets every metric: the history goes and averaging
// restarts, so the next period is stamped with its own start and latest-only metrics go on.
TEST_F(MetricBufferTest, ResetEmptiesTheBufferAndRestartsAveraging)
{
    struct Case {
        const char* name;
        uint32_t flags;
    };
    const Case cases[] = {{"mean", 0}, {"latest only", MetricBuffer::kLatestOnly}};
    for (const Case& c : cases) {
        test::MetricFeed feed;
        feed.Attach({test::MetricFeed::Metric(kUri, L"", L"", c.flags)});
        feed.EnableClientAveraging();
        g_averagingInterval = 100;
        ActiveMetricsPool pool(&feed.api);
        auto buffer = pool.GetBuffer(kUri, L"");
        BufferLog log;
        buffer->AddListener(&log);
        feed.Send(kUri, 1, 0.00);
        feed.Send(kUri, 2, 0.05);

        // The switch clears the history and any open period. Afterwards 8 at 1.00 only opens a
        // period, and 8 at 1.10, exactly one interval later, closes it with one sample stamped
        // 1.00.
        feed.api.PerformAction(ACTION_SWITCH_PROFILED_CTX);
        EXPECT_EQ(log.resets, 1) << c.name;
        EXPECT_EQ(buffer->Count(), 0u) << c.name;

        feed.Send(kUri, 8, 1.00);
        EXPECT_EQ(buffer->Count(), 0u) << c.name << ": a period just opened";
        feed.Send(kUri, 8, 1.10);
        ASSERT_EQ(buffer->Count(), 1u) << c.name;
        EXPECT_EQ(buffer->GetSample(0).time, 1.00) << c.name;
        EXPECT_EQ(buffer->GetSample(0).value, 8) << c.name;
        buffer->RemoveListener(&log);
    }
}

// A buffer for a metric the server does not list falls back to the caller's label and is neither
// available nor public until a listing names it, after which the server's name and units replace
// the label.
TEST_F(MetricBufferTest, TakesNameUnitsAndFlagsFromTheServersList)
{
    test::MetricFeed feed;
    feed.Attach({test::MetricFeed::Metric(L"metric.other")});
    ActiveMetricsPool pool(&feed.api);
    auto buffer = pool.GetBuffer(kUri, L"caller's label");
    EXPECT_EQ(buffer->GetName(), L"caller's label");
    EXPECT_FALSE(buffer->IsAvailable());
    EXPECT_FALSE(buffer->IsPublic());

    feed.ListMetrics({test::MetricFeed::Metric(L"metric.other"),
                      test::MetricFeed::Metric(kUri, L"Frame rate", L"fps")});
    EXPECT_EQ(buffer->GetName(), L"Frame rate");
    EXPECT_EQ(buffer->GetUnits(), L"fps");
    EXPECT_EQ(buffer->GetUri(), kUri);
    EXPECT_TRUE(buffer->IsAvailable());
    EXPECT_TRUE(buffer->IsPublic());
}

TEST_F(MetricBufferTest, MetricLeavingAndReturningEmptiesTheBufferEachTime)
{
    auto buffer = Buffer();
    BufferLog log;
    buffer->AddListener(&log);
    feed.Send(kUri, 1, 1.0);

    // Relisting a metric that is still present leaves its history alone. Its leaving resets the
    // buffer and clears the units but keeps the last name, and its return resets once more.
    feed.ListMetrics({test::MetricFeed::Metric(kUri, L"Frame rate", L"fps"),
                      test::MetricFeed::Metric(L"metric.other")});
    EXPECT_EQ(log.resets, 0) << "a metric that stays keeps its history";
    EXPECT_EQ(buffer->Count(), 1u);

    feed.ListMetrics({test::MetricFeed::Metric(L"metric.other")});
    EXPECT_EQ(log.resets, 1);
    EXPECT_EQ(buffer->Count(), 0u);
    EXPECT_EQ(buffer->GetUnits(), L"");
    EXPECT_EQ(buffer->GetName(), L"Frame rate");

    feed.ListMetrics({test::MetricFeed::Metric(kUri, L"Frame rate", L"fps")});
    EXPECT_EQ(log.resets, 2);
    EXPECT_EQ(buffer->GetUnits(), L"fps");
    feed.Send(kUri, 2, 2.0);
    EXPECT_EQ(buffer->Count(), 1u);
    buffer->RemoveListener(&log);
}

// The interval is inclusive at both ends, and it combines each sample's own min and max. For
// example, 2.0..3.0 takes the samples at 2 and 3, giving -3 and 20, and 3.0..3.0 takes the single
// sample at 3.
TEST_F(MetricBufferTest, MinMaxOverAnInterval)
{
    auto buffer = Buffer();
    const MetricSample samples[] = {
        {1, 10, 5, 0, 1.0}, {2, 20, 5, 0, 2.0}, {-3, 4, 0, 0, 3.0}, {0, 30, 9, 0, 4.0}};
    for (const MetricSample& s : samples) feed.Send(kUri, s);
    struct Case {
        double from;
        double to;
        std::pair<double, double> expected;
    };
    const Case cases[] = {
        {1.0, 4.0, {-3, 30}},
        {2.0, 3.0, {-3, 20}},
        {1.5, 2.5, {2, 20}},
        {4.5, 9.0, {DBL_MAX, -DBL_MAX}},
        {0.0, 0.5, {DBL_MAX, -DBL_MAX}},
        {3.0, 3.0, {-3, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buffer->GetMinMax(c.from, c.to), c.expected) << c.from << ".." << c.to;
    }
}

// Adding and removing a null listener has no effect on the real ones. first is removed after one
// send and counts 1, while second hears both sends.
TEST_F(MetricBufferTest, ListenersAreToldInOrderUntilRemoved)
{
    auto buffer = Buffer();
    BufferLog first;
    BufferLog second;
    buffer->AddListener(&first);
    buffer->AddListener(nullptr);
    buffer->AddListener(&second);
    feed.Send(kUri, 1, 1.0);
    buffer->RemoveListener(&first);
    buffer->RemoveListener(nullptr);
    feed.Send(kUri, 2, 2.0);
    EXPECT_EQ(first.added, 1);
    EXPECT_EQ(second.added, 2);
    buffer->RemoveListener(&second);
}

TEST_F(MetricBufferTest, DestroyedBufferUnsubscribes)
{
    // A buffer released at once leaves no subscription; the subscription lasts exactly as long as
    // a held buffer.
    Buffer();
    EXPECT_TRUE(feed.app.subscriptions.empty());
    auto buffer = Buffer();
    EXPECT_EQ(feed.app.subscriptions, std::vector<std::wstring>{kUri});
    buffer.reset();
    EXPECT_TRUE(feed.app.subscriptions.empty());
}

}  // namespace
