/*
 * Checks that listeners added to a ListenerList through SubscriptionImpl stay in the list exactly
 * as long as their handle lives, and that a ForEach walk keeps going when the listeners it calls
 * remove entries. Each Named listener writes its name into a shared vector and can run a callback.
 * The log therefore shows the delivery order and which nodes a walk still reached.
 */
#include "ServerAPI/ServerInterfaces.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Test listener: Call logs name first and then runs onCall if one is set, so a listener can change
// the list while a walk is delivering to it.
struct Named {
    std::string name;
    std::vector<std::string>* log;
    std::function<void()> onCall;
    void Call()
    {
        log->push_back(name);
        if (onCall) onCall();
    }
};

void Walk(ListenerList<Named>& list)
{
    list.ForEach([](Named& n) { n.Call(); });
}

TEST(Subscription, DestroyingTheHandleRemovesTheListener)
{
    std::vector<std::string> log;
    ListenerList<Named> list;
    Named a{"a", &log, {}}, b{"b", &log, {}}, c{"c", &log, {}};
    auto sa = SubscriptionImpl<Named>::Append(list, &a);
    auto sb = SubscriptionImpl<Named>::Append(list, &b);
    // Prepend puts c ahead of a and b, so the list order is c, a, b.
    auto sc = SubscriptionImpl<Named>::Prepend(list, &c);
    EXPECT_EQ(list.Size(), 3u);
    // Resetting the handle is the only step that removes b, so the walk logs c then a and the size
    // drops to 2.
    sb.reset();
    Walk(list);
    EXPECT_EQ(log, (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(list.Size(), 2u);
}

TEST(Subscription, WalkToleratesRemovalOfSelfAndOthersDuringDelivery)
{
    std::vector<std::string> log;
    ListenerList<Named> list;
    Named a{"a", &log, {}}, b{"b", &log, {}}, c{"c", &log, {}};
    std::unique_ptr<Subscription> sa, sb, sc;
    sa = SubscriptionImpl<Named>::Append(list, &a);
    sb = SubscriptionImpl<Named>::Append(list, &b);
    sc = SubscriptionImpl<Named>::Append(list, &c);
    // a removes itself and the next one; the walk must go on to c without touching b.
    a.onCall = [&] {
        sa.reset();
        sb.reset();
    };
    Walk(list);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
    // Only c is left; the second walk shows that removals made during a walk persist after it.
    EXPECT_EQ(list.Size(), 1u);
    log.clear();
    Walk(list);
    EXPECT_EQ(log, (std::vector<std::string>{"c"}));
}

TEST(Subscription, NestedWalksFreeRemovedNodesOnlyAfterTheOutermost)
{
    std::vector<std::string> log;
    ListenerList<Named> list;
    Named a{"a", &log, {}}, b{"b", &log, {}};
    auto sa = SubscriptionImpl<Named>::Append(list, &a);
    auto sb = SubscriptionImpl<Named>::Append(list, &b);
    bool nested = false;
    a.onCall = [&] {
        if (nested) return;
        nested = true;
        // This nested walk runs while the outer walk is still at a, so b is delivered here and
        // then removed before the outer walk reaches it.
        Walk(list);  // a, b
        sb.reset();
    };
    Walk(list);  // a (nested a, b), then b is gone
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a", "b"}));
    EXPECT_EQ(list.Size(), 1u);
}

}  // namespace
