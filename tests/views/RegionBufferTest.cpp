/*
 * Checks a buffer of named begin and end region marks that the test feed delivers through its api.
 * Marks arrive only between Subscribe and Clear, and the buffer exposes them oldest first by
 * index. It drops marks more than 20 seconds older than the newest and keeps at most 10000.
 */
#include "views/RegionBuffer.h"

#include "tests/support/MetricFeed.h"

#include <gtest/gtest.h>

namespace {

class RegionBufferTest : public testing::Test {
protected:
    void SetUp() override { feed.Attach({}); }
    // A region mark as the decoder delivers it (server time in seconds).
    void Mark(const std::string& name, bool begin, double seconds)
    {
        // Seconds become whole nanoseconds by rounding: 30.001 gives 30001000000. Without
        // rounding, the product could fall just below the integer and lose a nanosecond.
        feed.api.OnRegion(static_cast<uint64_t>(std::llround(seconds * 1e9)), name, begin);
    }

    test::MetricFeed feed;
    // Declared after feed, so the feed exists when the buffer is built on its api.
    RegionBuffer regions{&feed.api};
};

TEST_F(RegionBufferTest, KeepsMarksOfTheLastTwentySeconds)
{
    struct Case {
        const char* name;
        double second;
        size_t expectedCount;
    };
    const Case cases[] = {
        {"a mark 20 s after the oldest keeps it", 30.0, 2},
        {"a mark 20.001 s after drops it", 30.001, 1},
    };
    for (const Case& c : cases) {
        RegionBuffer buffer(&feed.api);
        buffer.Subscribe();
        Mark("draw", true, 10.0);
        // The end mark at 30.0 lies exactly 20 s after the begin mark, so both are kept. At 30.001
        // it lies 20.001 s after, so the older mark is dropped.
        Mark("draw", false, c.second);
        ASSERT_EQ(buffer.Count(), c.expectedCount) << c.name;
        const RegionMark& newest = buffer.GetMark(c.expectedCount - 1);
        EXPECT_EQ(newest.name, "draw") << c.name;
        EXPECT_FALSE(newest.begin) << c.name;
        EXPECT_EQ(newest.time, c.second) << c.name;
    }
}

TEST_F(RegionBufferTest, KeepsTheNewest10000Marks)
{
    regions.Subscribe();
    // Marks 0 to 10000 span one second, well inside the window. Only the count cap drops a mark,
    // so "0" goes.
    for (int i = 0; i <= 10000; ++i) Mark(std::to_string(i), i % 2 == 0, 1.0 + i * 1e-4);
    ASSERT_EQ(regions.Count(), 10000u);
    EXPECT_EQ(regions.GetMark(0).name, "1");
    EXPECT_EQ(regions.GetMark(9999).name, "10000");
}

TEST_F(RegionBufferTest, ReceivesOnlyWhileSubscribed)
{
    Mark("before", true, 1.0);
    EXPECT_EQ(regions.Count(), 0u);

    regions.Subscribe();
    Mark("a", true, 2.0);
    // Clear also ends reception, as the next mark shows.
    regions.Clear();
    EXPECT_EQ(regions.Count(), 0u);
    Mark("after clear", true, 3.0);
    EXPECT_EQ(regions.Count(), 0u);

    regions.Subscribe();
    regions.Subscribe();  // renews rather than doubles
    Mark("b", true, 4.0);
    ASSERT_EQ(regions.Count(), 1u);
    EXPECT_EQ(regions.GetMark(0).name, "b");
}

}  // namespace
