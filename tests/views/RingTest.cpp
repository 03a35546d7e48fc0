// The sample ring against a plain deque, and what rings hold before their samples arrive. This
// binary counts the heap through the replaced operator new.
#include "views/Ring.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/MetricFeed.h"
#include "views/ActiveMetricsPool.h"
#include "views/MetricBuffer.h"
#include "views/MetricBufferStackVM.h"

#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Appends and drops in runs, as a buffer does with its time window: the ring must hold exactly
// the newest entries a deque of the same length holds, whatever its allocation went through.
TEST(Ring, HoldsWhatADequeOfItsLengthHolds)
{
    struct Step {
        int push;  // entries appended
        int pop;   // oldest entries dropped after them (at most what is held)
    };
    struct Case {
        const char* name;
        size_t length;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"filled past its length", 100, {{250, 0}}},
        {"one entry", 1, {{3, 0}, {1, 1}, {2, 0}}},
        {"a window that keeps it small", 1000, {{10, 0}, {5, 5}, {5, 5}, {5, 5}, {300, 290}}},
        {"emptied while growing", 64, {{17, 17}, {40, 0}, {0, 40}, {70, 3}}},
        {"dropped from a full ring", 50, {{80, 10}, {30, 39}, {200, 0}}},
        {"brief bursts between gaps",
         5000,
         {{1, 0}, {2000, 1990}, {1, 0}, {4000, 0}, {0, 3000}, {9000, 100}}},
    };
    for (const Case& c : cases) {
        Ring<int> ring(c.length);
        std::deque<int> reference;
        int next = 0;
        for (size_t s = 0; s < c.steps.size(); ++s) {
            for (int i = 0; i < c.steps[s].push; ++i) {
                ring.PushBack(next);
                reference.push_back(next++);
                if (reference.size() > c.length) reference.pop_front();
            }
            const size_t pop = std::min(size_t(c.steps[s].pop), reference.size());
            if (pop == 1)
                ring.PopFront();
            else
                ring.PopFront(pop);
            reference.erase(reference.begin(), reference.begin() + long(pop));
            ASSERT_EQ(ring.Count(), reference.size()) << c.name << ", step " << s;
            ASSERT_EQ(ring.Capacity(), c.length) << c.name;
            ASSERT_EQ(ring.Empty(), reference.empty()) << c.name << ", step " << s;
            for (size_t i = 0; i < reference.size(); ++i)
                ASSERT_EQ(ring[i], reference[i]) << c.name << ", step " << s << ", entry " << i;
            if (!reference.empty()) {
                EXPECT_EQ(ring.Front(), reference.front()) << c.name << ", step " << s;
                EXPECT_EQ(ring.Back(), reference.back()) << c.name << ", step " << s;
            }
        }
        // A moved ring keeps its entries and goes on appending.
        Ring<int> moved = std::move(ring);
        moved.PushBack(next);
        reference.push_back(next);
        if (reference.size() > c.length) reference.pop_front();
        ASSERT_EQ(moved.Count(), reference.size()) << c.name;
        EXPECT_EQ(moved.Back(), next) << c.name;
        EXPECT_EQ(moved.Front(), reference.front()) << c.name;
        moved.Clear();
        EXPECT_TRUE(moved.Empty()) << c.name;
    }
}

// Every metric of a saved preset or of -subscribe gets its buffer before the server lists it:
// thousands of them must not hold their whole history before any sample arrives. A buffer's
// memory follows its samples up to its length.
TEST(Ring, ABufferHoldsMemoryForTheSamplesItHas)
{
    constexpr int kBuffers = 200;
    test::MetricFeed feed;
    std::vector<MetricInfo> listed;
    for (int i = 0; i < kBuffers; ++i)
        listed.push_back(test::MetricFeed::Metric(L"metric.m" + std::to_wstring(i)));
    feed.Attach(listed);
    ActiveMetricsPool pool(&feed.api);
    const size_t start = HeapBytesInUse();
    std::vector<std::shared_ptr<IMetricBuffer>> buffers;
    for (int i = 0; i < kBuffers; ++i)
        buffers.push_back(pool.GetBuffer(L"metric.m" + std::to_wstring(i), L""));
    const size_t perEmptyBuffer = (HeapBytesInUse() - start) / kBuffers;
    EXPECT_LT(perEmptyBuffer, 16u * 1024) << "bytes an empty buffer holds";

    // One buffer fed: a brief run, a gap, then more than its length.
    const auto held = [&] { return HeapBytesInUse(); };
    const size_t before = held();
    double t = 1;
    for (int i = 0; i < 100; ++i) feed.Send(L"metric.m0", 1.0 + i % 3, t += 0.001);
    const size_t brief = held() - before;
    EXPECT_LT(brief, 64u * 1024) << "bytes after 100 samples";
    t += 5;
    for (size_t i = 0; i < MetricBuffer::kCapacity + 500; ++i)
        feed.Send(L"metric.m0", 2.0, t += 0.0001);
    EXPECT_EQ(buffers[0]->Count(), MetricBuffer::kCapacity);
    const size_t full = held() - before;
    EXPECT_LT(full, 2 * MetricBuffer::kCapacity * sizeof(MetricSample) + 64u * 1024)
        << "bytes once full";
    EXPECT_EQ(buffers[1]->Count(), 0u);
}

}  // namespace
