/*
 * Tests a registry that creates a named object once through a create function and returns it on
 * later requests. When the registry is deleted, it destroys the objects with their destroy
 * functions, newest first. The create and destroy functions append to g_events, and each test
 * compares that list with the expected sequence. The fixture builds a fresh registry for each test
 * and clears the events; resetting the unique_ptr starts the teardown.
 */
#include "Utils/SingletonRegistry.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Events of the create and destroy functions below, in the order they happened.
std::vector<std::string> g_events;
// Set in SetUp and cleared in TearDown, so free callbacks can reach the current registry for
// nested requests.
SingletonRegistry* g_registry = nullptr;

struct Named {
    std::string name;
};

void* CreateA()
{
    g_events.push_back("create A");
    return new Named{"A"};
}
void* CreateB()
{
    g_events.push_back("create B");
    return new Named{"B"};
}
void* CreateNull()
{
    g_events.push_back("create null");
    return nullptr;
}
// Throws before recording anything, so a failed creation leaves no event behind.
void* CreateThrowing()
{
    throw std::runtime_error("refused");
}
// Requests another singleton while the registry's lock is held.
void* CreateOuter()
{
    // This nested request completes before "outer" is registered, so "inner" is created first and
    // is destroyed after "outer".
    g_registry->GetOrCreate("inner", CreateB, [](void* object) {
        g_events.push_back("destroy inner");
        delete static_cast<Named*>(object);
    });
    g_events.push_back("create outer");
    return new Named{"outer"};
}
void Destroy(void* object)
{
    auto* named = static_cast<Named*>(object);
    g_events.push_back("destroy " + named->name);
    delete named;
}

// A singleton whose destruction waits for a thread that asks the registry for "A" meanwhile, as
// a logger's destructor waits for its writer thread, which may look up the console loggers.
struct Waiter {
    void* foundByThread = nullptr;
};
void* g_foundDuringTeardown = nullptr;
void* CreateWaiter()
{
    return new Waiter;
}
void DestroyWaiter(void* object)
{
    std::thread asking(
        [] { g_foundDuringTeardown = g_registry->GetOrCreate("A", nullptr, nullptr); });
    asking.join();
    g_events.push_back("destroy waiter");
    delete static_cast<Waiter*>(object);
}

class SingletonRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_events.clear();
        registry = std::make_unique<SingletonRegistry>();
        g_registry = registry.get();
    }
    void TearDown() override { g_registry = nullptr; }

    std::unique_ptr<SingletonRegistry> registry;
};

TEST_F(SingletonRegistryTest, FirstRequestCreatesLaterOnesReturnTheSameObject)
{
    // A later request with a different create function still returns the first object, and only
    // CreateA runs.
    void* first = registry->GetOrCreate("4CLog", CreateA, Destroy);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(registry->GetOrCreate("4CLog", CreateB, Destroy), first);
    EXPECT_EQ(registry->GetOrCreate("4CLog", nullptr, nullptr), first);
    EXPECT_EQ(g_events, (std::vector<std::string>{"create A"}));
}

TEST_F(SingletonRegistryTest, LookupsAndIncompleteRequestsRecordNothing)
{
    // A request missing either function only looks up, creates nothing and returns null for an
    // unknown name.
    EXPECT_EQ(registry->GetOrCreate("x", nullptr, nullptr), nullptr);
    EXPECT_EQ(registry->GetOrCreate("x", CreateA, nullptr), nullptr);
    EXPECT_EQ(registry->GetOrCreate("x", nullptr, Destroy), nullptr);
    EXPECT_TRUE(g_events.empty());
    void* created = registry->GetOrCreate("x", CreateA, Destroy);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(static_cast<Named*>(created)->name, "A");
}

TEST_F(SingletonRegistryTest, NullResultIsKeptAndNeverDestroyed)
{
    // The null result is stored under its name, so the later request does not retry creation, and
    // teardown skips it.
    EXPECT_EQ(registry->GetOrCreate("n", CreateNull, Destroy), nullptr);
    EXPECT_EQ(registry->GetOrCreate("n", CreateA, Destroy), nullptr);
    registry.reset();
    EXPECT_EQ(g_events, (std::vector<std::string>{"create null"}));
}

TEST_F(SingletonRegistryTest, FailuresPropagateAndRecordNothing)
{
    // A null name throws logic_error.
    EXPECT_THROW(registry->GetOrCreate(nullptr, CreateA, Destroy), std::logic_error);
    EXPECT_THROW(registry->GetOrCreate("t", CreateThrowing, Destroy), std::runtime_error);
    // The lock was released and no entry was made: the name can still be created.
    EXPECT_NE(registry->GetOrCreate("t", CreateA, Destroy), nullptr);
}

TEST_F(SingletonRegistryTest, TeardownDestroysNewestFirstIncludingNestedCreations)
{
    registry->GetOrCreate("b-second-by-name", CreateA, Destroy);
    // Teardown order follows creation, not the alphabetical order of the names.
    registry->GetOrCreate("a-first-by-name", CreateOuter, Destroy);
    registry->GetOrCreate("skipped", CreateNull, Destroy);
    registry.reset();
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"create A", "create B", "create outer", "create null",
                                        "destroy outer", "destroy inner", "destroy A"}));
}

TEST_F(SingletonRegistryTest, TeardownLetsADestroyFunctionWaitForAThreadThatAsksTheRegistry)
{
    void* a = registry->GetOrCreate("A", CreateA, Destroy);
    registry->GetOrCreate("waiter", CreateWaiter, DestroyWaiter);
    const auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    // The registry is deleted on a detached thread, so a deadlock in teardown shows up as a
    // timeout rather than a hung test.
    SingletonRegistry* const tornDown = registry.release();
    std::thread([tornDown, done] {
        delete tornDown;
        done->set_value();
    }).detach();
    // On a deadlock the teardown thread is left behind: the test has failed anyway.
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the teardown waits for a thread that waits for the teardown's lock";
    EXPECT_EQ(g_foundDuringTeardown, a) << "a singleton not yet destroyed is still found";
    // The waiter, created last, is destroyed first, and "A" is still found while the waiter's
    // destroy function runs.
    EXPECT_EQ(g_events, (std::vector<std::string>{"create A", "destroy waiter", "destroy A"}));
}

}  // namespace
