#include "Utils/SingletonRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Events of the create and destroy functions below, in the order they happened.
std::vector<std::string> g_events;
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
void* CreateThrowing()
{
    throw std::runtime_error("refused");
}
// Requests another singleton while the registry's lock is held.
void* CreateOuter()
{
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
    void* first = registry->GetOrCreate("4CLog", CreateA, Destroy);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(registry->GetOrCreate("4CLog", CreateB, Destroy), first);
    EXPECT_EQ(registry->GetOrCreate("4CLog", nullptr, nullptr), first);
    EXPECT_EQ(g_events, (std::vector<std::string>{"create A"}));
}

TEST_F(SingletonRegistryTest, LookupsAndIncompleteRequestsRecordNothing)
{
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
    EXPECT_EQ(registry->GetOrCreate("n", CreateNull, Destroy), nullptr);
    EXPECT_EQ(registry->GetOrCreate("n", CreateA, Destroy), nullptr);
    registry.reset();
    EXPECT_EQ(g_events, (std::vector<std::string>{"create null"}));
}

TEST_F(SingletonRegistryTest, FailuresPropagateAndRecordNothing)
{
    EXPECT_THROW(registry->GetOrCreate(nullptr, CreateA, Destroy), std::logic_error);
    EXPECT_THROW(registry->GetOrCreate("t", CreateThrowing, Destroy), std::runtime_error);
    // The lock was released and no entry was made: the name can still be created.
    EXPECT_NE(registry->GetOrCreate("t", CreateA, Destroy), nullptr);
}

TEST_F(SingletonRegistryTest, TeardownDestroysNewestFirstIncludingNestedCreations)
{
    registry->GetOrCreate("b-second-by-name", CreateA, Destroy);
    registry->GetOrCreate("a-first-by-name", CreateOuter, Destroy);
    registry->GetOrCreate("skipped", CreateNull, Destroy);
    registry.reset();
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"create A", "create B", "create outer", "create null",
                                        "destroy outer", "destroy inner", "destroy A"}));
}

}  // namespace
