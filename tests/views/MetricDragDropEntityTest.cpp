/*
 * Checks MetricDragDropEntity, the drag payload that carries metric URIs along with a title, a
 * chart mode and a summed-maximum flag. Each test builds an entity over an ActiveMetricsPool
 * backed by a test MetricFeed that lists two metrics. The tests check which key exposes the
 * payload, how data sources resolve to the pool's shared buffers, and which label a metric gets
 * when the feed does not list it.
 */
#include "views/MetricDragDropEntity.h"

#include "tests/support/MetricFeed.h"
#include "views/ActiveMetricsPool.h"
#include "views/GraphChart.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kFps = L"metric.dx.fps";
const std::wstring kGpu = L"metric.gpu.load";

class MetricDragDropEntityTest : public testing::Test {
protected:
    void SetUp() override
    {
        feed.Attach({test::MetricFeed::Metric(kFps, L"FPS"), test::MetricFeed::Metric(kGpu)});
    }

    test::MetricFeed feed;
    ActiveMetricsPool pool{&feed.api};
};

TEST_F(MetricDragDropEntityTest, OffersItsPayloadOnlyUnderTheMetricKey)
{
    MetricDragDropEntity entity({kFps}, L"FPS", &pool, GraphChart::kLineMode, false);
    struct Case {
        const char* key;
        bool offered;
    };
    // The near misses (a trailing slash, one letter short, upper case), the empty key and null all
    // yield nullptr, so the key must match exactly, letter case included.
    const Case cases[] = {
        {"orv/data/metric", true},  {"orv/data/metric/", false}, {"orv/data/metri", false},
        {"ORV/DATA/METRIC", false}, {"test/payload", false},     {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        void* data = entity.GetData(c.key);
        EXPECT_EQ(data, c.offered ? static_cast<IMetricDragDrop*>(&entity) : nullptr)
            << (c.key ? c.key : "(null)");
    }
    EXPECT_EQ(GetMetricDragDrop(&entity), static_cast<IMetricDragDrop*>(&entity));
    EXPECT_EQ(GetMetricDragDrop(nullptr), nullptr);
}

TEST_F(MetricDragDropEntityTest, DataSourcesAreThePoolsBuffersTakenOnlyWhenAsked)
{
    MetricDragDropEntity entity({kGpu, kFps}, L"Both", &pool, GraphChart::kStackedMode, false);
    // Constructing the entity subscribes to nothing; a subscription appears only once
    // GetDataSource or GetBuffer asks for a buffer.
    EXPECT_TRUE(feed.app.subscriptions.empty()) << "a drag alone subscribes nothing";

    std::shared_ptr<IMetricBuffer> fps = pool.GetBuffer(kFps, L"FPS");
    std::shared_ptr<IMetricBuffer> gpu = entity.GetDataSource(0);
    EXPECT_EQ(entity.GetDataSource(1), fps) << "the metric's live buffer, shared";
    EXPECT_EQ(gpu, pool.GetBuffer(kGpu, L"other"));
    EXPECT_EQ(gpu->GetUri(), kGpu);
    // The order kFps then kGpu follows the first request for each buffer, not the entity's URI
    // order, because pool.GetBuffer(kFps) ran before GetDataSource(0).
    EXPECT_EQ(feed.app.subscriptions, (std::vector<std::wstring>{kFps, kGpu}));

    feed.Send(kGpu, 42, 1.0);
    ASSERT_EQ(gpu->Count(), 1u);
    EXPECT_EQ(gpu->GetSample(0).value, 42);
}

TEST_F(MetricDragDropEntityTest, UnlistedMetricsAreLabelledWithTheTitle)
{
    // The final true sets the summed-maximum flag, and kLineMode leaves IsStacked false.
    MetricDragDropEntity entity({L"metric.gone"}, L"Saved title", &pool, GraphChart::kLineMode,
                                true);
    EXPECT_EQ(entity.GetDataSource(0)->GetName(), L"Saved title");
    EXPECT_TRUE(entity.IsSummedMaximum());
    EXPECT_FALSE(entity.IsStacked());
}

}  // namespace
