/*
 * Tests the order in which ListenableObject::Notify calls subscribers while the list changes under
 * it. The cases are a listener that ends its own subscription or another's, one that subscribes
 * during a walk, a nested walk, an exception, and a subscription handle that outlives its list.
 * Each Probe appends "name:text " to a log shared by the fixture, so one string records the order
 * of calls. The last test checks that RefCountedObject::GetRef shares ownership with the factory's
 * shared_ptr.
 */
#include "android/ListenableObject.h"

#include "android/RefCountedObject.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

struct IProbeListener {
    virtual void OnEvent(std::shared_ptr<int> token, std::string text) = 0;
};

class Announcer : public Android::ListenableObject<IProbeListener> {
public:
    void Announce(std::string text)
    {
        // A fresh non-null token is passed each time, so a listener that received a null argument
        // would fail the check in OnEvent.
        Notify(&IProbeListener::OnEvent, std::make_shared<int>(7), text);
    }
};

// Records every call in a shared log; an optional action runs inside the call.
struct Probe : IProbeListener {
    Probe(std::string name, std::string& log) : name(std::move(name)), log(log) {}
    void OnEvent(std::shared_ptr<int> token, std::string text) override
    {
        // ASSERT_TRUE in a void function returns from OnEvent on failure, so nothing is logged and
        // no action runs.
        ASSERT_TRUE(token);
        log += name + ":" + text + " ";
        if (action) action();
    }
    std::string name;
    std::string& log;
    std::function<void()> action;
    // Resetting this handle ends the subscription; the tests do it from inside calls to change the
    // list during a walk.
    std::unique_ptr<Android::Subscription> sub;
};

struct ListenerList : ::testing::Test {
    Probe& Add(const std::string& name)
    {
        // Probes live behind unique_ptr so their addresses stay fixed as the vector grows, because
        // Subscribe keeps the raw pointer.
        probes.push_back(std::make_unique<Probe>(name, log));
        probes.back()->sub = announcer.Subscribe(probes.back().get());
        return *probes.back();
    }
    Announcer announcer;
    std::string log;
    std::vector<std::unique_ptr<Probe>> probes;
};

TEST_F(ListenerList, DeliversInSubscriptionOrderAndTwiceForTwoSubscriptions)
{
    Probe& a = Add("a");
    Add("b");
    // A second subscription of the same listener is a separate entry at the end of the list, hence
    // "a:x" twice.
    auto again = announcer.Subscribe(&a);
    announcer.Announce("x");
    EXPECT_EQ(log, "a:x b:x a:x ");
}

TEST_F(ListenerList, ListenerEndingItsOwnSubscriptionIsNotCalledAgain)
{
    Probe& a = Add("a");
    Add("b");
    // a removes itself during walk "1"; b is still called in that walk, and only b is called in
    // walk "2".
    a.action = [&] { a.sub.reset(); };
    announcer.Announce("1");
    announcer.Announce("2");
    EXPECT_EQ(log, "a:1 b:1 b:2 ");
}

TEST_F(ListenerList, ListenerRemovedBeforeItsTurnIsSkipped)
{
    Probe& a = Add("a");
    Probe& b = Add("b");
    Add("c");
    // b's subscription ends before its turn, so the walk goes on from a to c.
    a.action = [&] { b.sub.reset(); };
    announcer.Announce("1");
    EXPECT_EQ(log, "a:1 c:1 ");
}

TEST_F(ListenerList, ListenerSubscribedDuringWalkIsCalledLaterInIt)
{
    Probe& a = Add("a");
    Add("b");
    Probe late("late", log);
    a.action = [&] {
        // The guard subscribes late only once; the new entry sits at the end of the list and is
        // reached in the same walk.
        if (!late.sub) late.sub = announcer.Subscribe(&late);
    };
    announcer.Announce("1");
    EXPECT_EQ(log, "a:1 b:1 late:1 ");
}

TEST_F(ListenerList, NestedWalkReachesAllAndOuterWalkFreesTheNodeItStandsOn)
{
    Probe& a = Add("a");
    Probe& b = Add("b");
    Add("c");
    int depth = 0;
    // b's first call starts an inner walk in which a ends b's subscription: b's node is then
    // stood on by the outer walk and must survive until the outer walk moves past it.
    b.action = [&] {
        // Only b's first call starts the inner walk. In it, a removes b, so b is skipped, c is
        // called, and the outer walk then goes on to c.
        if (depth++ == 0) {
            a.action = [&] { b.sub.reset(); };
            announcer.Announce("in");
        }
    };
    announcer.Announce("out");
    EXPECT_EQ(log, "a:out b:out a:in c:in c:out ");
    log.clear();
    // b's subscription is already gone, so a's action is not needed after this.
    a.action = nullptr;
    announcer.Announce("after");
    EXPECT_EQ(log, "a:after c:after ");
}

TEST_F(ListenerList, ExceptionLeavesTheListConsistent)
{
    Probe& a = Add("a");
    Add("b");
    a.action = [&] {
        a.sub.reset();
        throw std::runtime_error("boom");
    };
    // The exception leaves Announce after a has removed itself and before b is reached; walk "2"
    // then calls only b.
    EXPECT_THROW(announcer.Announce("1"), std::runtime_error);
    announcer.Announce("2");
    EXPECT_EQ(log, "a:1 b:2 ");
}

TEST(ListenableObject, SubscriptionOutlivingItsListDoesNothing)
{
    std::string log;
    Probe a("a", log);
    {
        Announcer announcer;
        a.sub = announcer.Subscribe(&a);
        announcer.Announce("1");
    }
    a.sub.reset();           // would touch the freed list if the handle were not detached
    EXPECT_EQ(log, "a:1 ");  // and the listener is never called again
}

struct Counted : RefCountedObject<Counted> {
    // The object is created with plain new inside a shared_ptr, so GetRef has an owning control
    // block to share.
    static std::shared_ptr<Counted> Create() { return std::shared_ptr<Counted>(new Counted); }
};

TEST(RefCountedObject, GetRefSharesTheFactoryOwnership)
{
    std::shared_ptr<Counted> made = Counted::Create();
    std::shared_ptr<Counted> ref = made->GetRef();
    // Two owners means GetRef returned another owner of the same control block, not a separate
    // one.
    EXPECT_EQ(made.use_count(), 2);
    EXPECT_EQ(ref.get(), made.get());
    std::weak_ptr<Counted> weak = made;
    made.reset();
    ref.reset();
    // Once both owners are gone the object is freed, so the object itself held no extra reference.
    EXPECT_TRUE(weak.expired());
}

}  // namespace
