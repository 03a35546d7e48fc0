/*
 * Checks that the pool hands out one shared buffer per metric URI and drops it once no caller
 * holds it. Each test holds the buffers from GetBuffer, drives samples and metric lists through
 * the fake feed, and reads back counts, units and availability. The pool's time window and
 * recording switch apply to every buffer it keeps, including ones created later. The last test
 * re-enters the pool from the subscription callback while a buffer is being destroyed.
 */
#include "views/ActiveMetricsPool.h"

#include "tests/support/MetricFeed.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kFps = L"metric.dx.fps";
const std::wstring kGpu = L"metric.gpu.load";

class ActiveMetricsPoolTest : public testing::Test {
protected:
    void SetUp() override
    {
        feed.Attach({test::MetricFeed::Metric(kFps), test::MetricFeed::Metric(kGpu)});
    }

    test::MetricFeed feed;
    // Declared after feed, so the pool is built after the feed and destroyed before it while it
    // holds a pointer to feed.api.
    ActiveMetricsPool pool{&feed.api};
};

TEST_F(ActiveMetricsPoolTest, OneBufferPerUriWhileHeld)
{
    auto first = pool.GetBuffer(kFps, L"FPS");
    auto second = pool.GetBuffer(kFps, L"other label");
    auto other = pool.GetBuffer(kGpu, L"GPU");
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    // The second request for kFps reuses the held buffer, so the subscriptions list has two
    // entries, in request order.
    EXPECT_EQ(feed.app.subscriptions, (std::vector<std::wstring>{kFps, kGpu}))
        << "each metric is subscribed once";

    feed.Send(kFps, 1, 1.0);
    first.reset();
    second.reset();
    auto again = pool.GetBuffer(kFps, L"FPS");
    // Once both holders reset, the pool keeps no strong reference, so the sample sent earlier is
    // not in the new buffer.
    EXPECT_EQ(again->Count(), 0u) << "a buffer nobody held any more is gone";
}

TEST_F(ActiveMetricsPoolTest, TimeWindowReachesEveryBuffer)
{
    auto fps = pool.GetBuffer(kFps, L"");
    auto gpu = pool.GetBuffer(kGpu, L"");
    pool.SetTimeWindow(0.5);
    for (double t : {1.0, 2.0}) feed.Send({{kFps, {t, t, t, 0, t}}, {kGpu, {t, t, t, 0, t}}});
    // With samples at 1 and 2, a 0.5 s window keeps only the newer one.
    EXPECT_EQ(fps->Count(), 1u);
    EXPECT_EQ(gpu->Count(), 1u);
}

TEST_F(ActiveMetricsPoolTest, RecordingSwitchReachesBuffersAndLaterOnes)
{
    auto fps = pool.GetBuffer(kFps, L"");
    pool.SetRecording(false);
    pool.SetRecording(false);
    // Created while recording is off, so it must start not recording too.
    auto gpu = pool.GetBuffer(kGpu, L"");
    feed.Send({{kFps, {1, 1, 1, 0, 1}}, {kGpu, {1, 1, 1, 0, 1}}});
    EXPECT_EQ(fps->Count() + gpu->Count(), 0u);

    feed.api.SetLocalTime(2.0);
    pool.SetRecording(true);
    feed.Send({{kFps, {3, 3, 3, 0, 3}}, {kGpu, {3, 3, 3, 0, 3}}});
    EXPECT_EQ(fps->Count(), 1u);
    EXPECT_EQ(gpu->Count(), 1u);
}

TEST_F(ActiveMetricsPoolTest, MetricListChangeRefreshesEveryLiveBuffer)
{
    auto fps = pool.GetBuffer(kFps, L"");
    auto gpu = pool.GetBuffer(kGpu, L"");
    feed.Send({{kFps, {1, 1, 1, 0, 1}}, {kGpu, {1, 1, 1, 0, 1}}});

    feed.ListMetrics({test::MetricFeed::Metric(kFps, L"Frames per second", L"fps")});
    EXPECT_EQ(fps->GetUnits(), L"fps");
    EXPECT_EQ(fps->Count(), 1u);
    EXPECT_EQ(gpu->Count(), 0u) << "a metric that left the list empties its buffer";
    EXPECT_FALSE(gpu->IsAvailable());
}

// Unsubscribing a dying buffer calls out to the server; a view asking for the same metric
// right then must get a live buffer, and the pool must keep that buffer's entry.
TEST_F(ActiveMetricsPoolTest, BufferAskedForWhileItsPredecessorIsDestroyedIsNewAndKept)
{
    std::shared_ptr<IMetricBuffer> successor;
    auto buffer = pool.GetBuffer(kFps, L"");
    // Runs during buffer's destruction, when the subscriptions change, and asks the pool for the
    // same URI from inside it.
    feed.app.onSubscriptions = [&] {
        if (!successor) successor = pool.GetBuffer(kFps, L"");
    };
    buffer.reset();
    // Cleared so that the GetBuffer below does not re-enter this callback.
    feed.app.onSubscriptions = nullptr;

    ASSERT_NE(successor, nullptr);
    EXPECT_EQ(pool.GetBuffer(kFps, L""), successor);
    feed.Send(kFps, 7, 1.0);
    EXPECT_EQ(successor->Count(), 1u) << "the successor is subscribed";
}

}  // namespace
