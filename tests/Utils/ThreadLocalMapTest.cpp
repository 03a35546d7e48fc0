/*
 * Checks that GetThreadLocalMap(false) only looks up the calling thread's map while true creates
 * one. A nested thread gets a separate, empty map, and each map is freed when its thread exits.
 */
#include "Utils/ThreadLocalMap.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(ThreadLocalMapTest, EachThreadHasItsOwnMapFreedWhenItEnds)
{
    EXPECT_EQ(OS_UTILS::GetThreadLocalMap(false), nullptr);
    auto released = std::make_shared<int>(0);
    std::weak_ptr<int> watch = released;
    OS_UTILS::ThreadLocalMap* first = nullptr;
    std::thread([&] {
        EXPECT_EQ(OS_UTILS::GetThreadLocalMap(false), nullptr);
        first = OS_UTILS::GetThreadLocalMap(true);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(OS_UTILS::GetThreadLocalMap(false), first);
        (*first)["value"] = released;
        std::thread([&] {
            OS_UTILS::ThreadLocalMap* second = OS_UTILS::GetThreadLocalMap(true);
            EXPECT_NE(second, first);
            EXPECT_TRUE(second->empty());
        }).join();
    }).join();
    // With the test's own owner dropped, only the map's copy could keep the int alive, so expiry
    // shows the map was freed.
    released.reset();
    EXPECT_TRUE(watch.expired());  // the thread's map and its shared pointers went with it
}

}  // namespace
