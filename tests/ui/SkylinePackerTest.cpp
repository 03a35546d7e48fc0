#include "ui/SkylinePacker.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using Segments = std::vector<std::vector<uint32_t>>;

Segments Of(const UI::SkylinePacker& p)
{
    Segments out;
    for (const auto& s : p.GetSegments()) out.push_back({s.x, s.y, s.width});
    return out;
}

TEST(SkylinePacker, PlacesLowestThenLeftmost)
{
    UI::SkylinePacker p;
    p.Extend(100, 100);
    EXPECT_EQ(Of(p), (Segments{{0, 0, 100}}));

    auto a = p.Allocate(30, 20);  // the one segment is split
    ASSERT_TRUE(a);
    EXPECT_EQ(a->x, 0u);
    EXPECT_EQ(a->y, 0u);
    EXPECT_EQ(Of(p), (Segments{{0, 20, 30}, {30, 0, 70}}));

    auto b = p.Allocate(30, 10);  // lower to the right of a
    EXPECT_EQ(b->x, 30u);
    EXPECT_EQ(b->y, 0u);
    EXPECT_EQ(Of(p), (Segments{{0, 20, 30}, {30, 10, 30}, {60, 0, 40}}));

    auto c = p.Allocate(40, 5);  // exactly the last segment: only its height changes
    EXPECT_EQ(c->x, 60u);
    EXPECT_EQ(Of(p), (Segments{{0, 20, 30}, {30, 10, 30}, {60, 5, 40}}));

    auto d = p.Allocate(50, 5);  // spans two segments, cutting the second
    EXPECT_EQ(d->x, 30u);
    EXPECT_EQ(d->y, 10u);
    EXPECT_EQ(Of(p), (Segments{{0, 20, 30}, {30, 15, 50}, {80, 5, 20}}));

    auto e = p.Allocate(100, 1);  // the whole width: every segment merged
    EXPECT_EQ(e->x, 0u);
    EXPECT_EQ(e->y, 20u);
    EXPECT_EQ(Of(p), (Segments{{0, 21, 100}}));

    EXPECT_FALSE(p.Allocate(101, 1));  // wider than the skyline
}

TEST(SkylinePacker, BoxMustEndBelowTheCapacity)
{
    UI::SkylinePacker p;
    p.Extend(10, 10);
    EXPECT_FALSE(p.Allocate(5, 10));
    EXPECT_TRUE(p.Allocate(5, 9));
    EXPECT_FALSE(p.Allocate(5, 10));
    p.Extend(10, 10);  // a new segment at x 10, capacity 20
    EXPECT_EQ(Of(p), (Segments{{0, 9, 5}, {5, 0, 5}, {10, 0, 10}}));
    auto placed = p.Allocate(12, 10);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->x, 5u);
    EXPECT_EQ(placed->y, 0u);
}

TEST(SkylinePacker, EmptyBoxTakesNoRoom)
{
    UI::SkylinePacker p;
    p.Extend(8, 8);
    auto placed = p.Allocate(0, 0);
    ASSERT_TRUE(placed);
    EXPECT_EQ(Of(p), (Segments{{0, 0, 8}}));
    p.Reset();
    EXPECT_TRUE(p.GetSegments().empty());
    EXPECT_EQ(p.GetCapacity(), 0u);
}

}  // namespace
