/*
 * Tests the threading helpers. They cover CThreadLoop (a thread that calls Iterate until it
 * returns false or is stopped, with pause and resume), destruction of a still-running
 * CThreadObject, and CThreadMessageLoop, which hands queued messages to ProcessMessage. They also
 * cover CThreadMessageQueue with its wake event, the MessageChain list of messages linked through
 * next, and CEvent. Each loop-based test counts Iterate calls and records the thread's name to
 * show which step did the work and on which thread.
 */
#include "Utils/CThreadLoop.h"

#include "Utils/CThreadMessageLoop.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string CurrentThreadName()
{
    // PR_GET_NAME writes up to 16 bytes, including the terminator; the zeroed 17th byte keeps the
    // string ended in any case.
    char name[17] = {};
    prctl(PR_GET_NAME, name, 0, 0, 0);
    return name;
}

// Runs a test-given step; stops its thread before its members go.
class StepLoop : public CThreadLoop {
public:
    explicit StepLoop(std::function<bool(StepLoop&)> step) : step_(std::move(step)) {}
    // Stop(-1) joins the thread here, before step_ and name are destroyed, because Iterate uses
    // both.
    ~StepLoop() override { Stop(-1); }
    // Atomic because the test thread reads it while the loop thread increments it.
    std::atomic<int> steps{0};
    std::string name;  // read after the loop is joined

protected:
    bool Iterate() override
    {
        // The count goes up before the step runs, so the first step sees 1.
        ++steps;
        if (name.empty()) name = CurrentThreadName();
        return step_(*this);
    }

private:
    std::function<bool(StepLoop&)> step_;
};

TEST(CThreadLoop, StopOfNeverStartedLoopReturnsAtOnce)
{
    StepLoop loop([](StepLoop&) { return true; });
    EXPECT_TRUE(loop.Stop(-1));
    // Stopping a loop that never started succeeds with any timeout, including 0.
    EXPECT_TRUE(loop.Stop(0));
    EXPECT_FALSE(loop.HasThread());
}

TEST(CThreadLoop, StopFromInsideStepOnlyRequestsIt)
{
    std::atomic<int> stopResult{-1};
    StepLoop loop([&](StepLoop& self) {
        // Called on its own thread, Stop cannot join and returns false, but the request still
        // stops the loop after this step.
        stopResult = self.Stop(-1) ? 1 : 0;
        return true;
    });
    loop.Start();
    ASSERT_TRUE(loop.WaitFinished(30000));
    EXPECT_EQ(stopResult, 0);
    EXPECT_EQ(loop.steps, 1);
    EXPECT_EQ(loop.name, "CThreadLoop");
    EXPECT_TRUE(loop.Stop(-1));
    EXPECT_FALSE(loop.HasThread());
}

TEST(CThreadLoop, FalseFromStepEndsLoop)
{
    // The step sees 1, 2 and 3. It returns false at 3, so the loop ends after exactly three steps.
    StepLoop loop([](StepLoop& self) { return self.steps < 3; });
    loop.Start();
    ASSERT_TRUE(loop.WaitFinished(30000));
    EXPECT_EQ(loop.steps, 3);
}

TEST(CThreadLoop, StopWithZeroTimeoutOfBusyLoopKeepsThread)
{
    CEvent release;
    StepLoop loop([&](StepLoop&) { return release.Wait(30000); });
    loop.Start();
    while (loop.steps == 0) std::this_thread::yield();
    // A zero timeout does not wait for the blocked step, so Stop reports false and the thread
    // remains.
    EXPECT_FALSE(loop.Stop(0));
    EXPECT_TRUE(loop.HasThread());
    release.Set();
    EXPECT_TRUE(loop.Stop(-1));
    EXPECT_FALSE(loop.HasThread());
    // The stop request made while the step was blocked ends the loop once the step returns, so no
    // second step runs.
    EXPECT_EQ(loop.steps, 1);
}

TEST(CThreadLoop, PausedLoopThatIsStoppedEndsWithoutAnotherStep)
{
    StepLoop loop([](StepLoop&) { return true; });
    loop.Pause();
    EXPECT_FALSE(loop.IsResumed());
    loop.Start();
    // A pause set before Start keeps the thread alive with no step run; the 50 ms wait times out.
    EXPECT_FALSE(loop.WaitFinished(50));
    EXPECT_TRUE(loop.Stop(30000));
    EXPECT_EQ(loop.steps, 0);
}

TEST(CThreadLoop, PauseHoldsLoopBeforeItsNextStep)
{
    CEvent paused;
    StepLoop loop([&](StepLoop& self) {
        self.Pause();
        paused.Set();
        return true;
    });
    loop.Start();
    ASSERT_TRUE(paused.Wait(30000));
    EXPECT_FALSE(loop.WaitFinished(50));
    EXPECT_EQ(loop.steps, 1);
    // Cleared so that the next Wait returns only when the second step sets the event again.
    paused.Reset();
    loop.Resume();
    ASSERT_TRUE(paused.Wait(30000));
    EXPECT_TRUE(loop.Stop(30000));
    // Each step pauses the loop again, so after Resume exactly one more step runs before Stop.
    EXPECT_EQ(loop.steps, 2);
}

// A bare thread object whose body blocks on an event it is never given: the destructor's last
// resort must cancel the body and join it before the object's memory goes.
class BlockedThread : public CThreadObject {
public:
    CEvent started;
    // Points at the test's flag; it must outlive the thread object.
    std::atomic<bool>* exited = nullptr;

protected:
    void Run() override
    {
        started.Set();
        CEvent never;
        never.Wait(-1);
    }
    void OnThreadExit() override { *exited = true; }
};

#ifndef __SANITIZE_THREAD__  // the sanitizer does not model cancellation
TEST(CThreadObject, DestroyingARunningThreadCancelsAndJoinsIt)
{
    std::atomic<bool> exited{false};
    {
        auto thread = std::make_unique<BlockedThread>();
        thread->exited = &exited;
        thread->Start();
        ASSERT_TRUE(thread->started.Wait(30000));
    }
    // The body's exit hook ran during the unwinding (the derived part is already gone by
    // then, so the base's empty hook runs), and nothing touched the freed object: the
    // address sanitizer build would stop here otherwise.
    EXPECT_FALSE(exited);
}
#endif

class RecordingLoop : public CThreadMessageLoop {
public:
    ~RecordingLoop() override { Stop(-1); }

    struct Numbered : CThreadMessage {
        explicit Numbered(int n) : number(n) {}
        int number;
    };
    // Guards seen, stepOfMessage and name, which the test reads while the loop thread writes them.
    std::mutex lock;
    std::vector<int> seen;
    // The step count at which each message was handled; equal values mean one Iterate handled
    // several messages.
    std::vector<int> stepOfMessage;
    std::atomic<int> steps{0};
    std::string name;
    // ProcessMessage returns false for this number; -1 never matches the numbers posted here.
    int stopAt = -1;

protected:
    bool Iterate() override
    {
        ++steps;
        return CThreadMessageLoop::Iterate();
    }
    bool ProcessMessage(std::unique_ptr<CThreadMessage>& message) override
    {
        // Every message posted to this loop is a Numbered, so the cast holds.
        const int n = static_cast<Numbered&>(*message).number;
        std::lock_guard<std::mutex> guard(lock);
        if (name.empty()) name = CurrentThreadName();
        seen.push_back(n);
        stepOfMessage.push_back(steps);
        return n != stopAt;
    }
};

TEST(CThreadMessageLoop, MessagesPostedBeforeStartAreProcessedInOrderInOneStep)
{
    RecordingLoop loop;
    for (int n : {1, 2, 3}) loop.PostMessage(std::make_unique<RecordingLoop::Numbered>(n));
    loop.Start();
    // Polls under the lock for at most 30 s, until all three messages are recorded.
    for (auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end;) {
        std::lock_guard<std::mutex> guard(loop.lock);
        if (loop.seen.size() == 3) break;
    }
    EXPECT_TRUE(loop.Stop(30000));
    EXPECT_EQ(loop.seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(loop.stepOfMessage, (std::vector<int>{1, 1, 1}));
    // Linux keeps at most 15 characters of a thread name, which is why the expected name is cut at
    // 15.
    EXPECT_EQ(loop.name, "CThreadMessageL");
}

TEST(CThreadMessageLoop, BlockedLoopWithEmptyQueueEndsWhenStopped)
{
    RecordingLoop loop;
    loop.Start();
    while (loop.steps == 0) std::this_thread::yield();
    EXPECT_FALSE(loop.WaitFinished(50));
    const auto start = Clock::now();
    EXPECT_TRUE(loop.Stop(30000));
    // Woken by the stop, not by the time-out; the margin holds on a loaded machine.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(loop.seen.empty());
}

TEST(CThreadMessageLoop, FalseFromProcessMessageStopsLoop)
{
    RecordingLoop loop;
    loop.stopAt = 2;
    for (int n : {1, 2, 3}) loop.PostMessage(std::make_unique<RecordingLoop::Numbered>(n));
    loop.Start();
    ASSERT_TRUE(loop.WaitFinished(30000));
    // Message 3 is never handled, because returning false for 2 ends the loop.
    EXPECT_EQ(loop.seen, (std::vector<int>{1, 2}));
}

TEST(CThreadMessageLoop, StopsUnderConcurrentPosting)
{
    for (int round = 0; round < 20; ++round) {
        RecordingLoop loop;
        loop.Start();
        std::atomic<bool> done{false};
        std::thread poster([&] {
            for (int n = 0; !done; ++n)
                loop.PostMessage(std::make_unique<RecordingLoop::Numbered>(n));
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(loop.Stop(30000)) << "round " << round;
        done = true;
        poster.join();
        // Messages arrive numbered from 0, so each recorded number must equal its index. Stopping
        // may cut the sequence short, but it must never skip or reorder.
        for (size_t i = 0; i < loop.seen.size(); ++i) ASSERT_EQ(loop.seen[i], int(i));
    }
}

TEST(CThreadMessageQueue, GetOnEmptySignalledQueueReturnsNoneAndClearsEvent)
{
    CThreadMessageQueue queue;
    queue.Wake();
    // The wake makes a zero-time Get return at once with nothing. This also clears the event, so
    // the next Get waits its full time.
    EXPECT_EQ(queue.Get(0), nullptr);
    const auto start = Clock::now();
    EXPECT_EQ(queue.Get(30), nullptr);  // the event is clear again: this get waits
    // 25 ms leaves margin below the 30 ms timeout for timer granularity.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(25));
}

TEST(CThreadMessageQueue, TakingTheLastMessageLeavesEventSet)
{
    CThreadMessageQueue queue;
    queue.Put(std::make_unique<CThreadMessage>());
    queue.Put(std::make_unique<CThreadMessage>());
    EXPECT_EQ(queue.Count(), 2u);
    EXPECT_NE(queue.Get(0), nullptr);
    EXPECT_NE(queue.Get(0), nullptr);
    EXPECT_EQ(queue.Count(), 0u);
    // The emptied queue returns null at once from a zero-time Get.
    EXPECT_EQ(queue.Get(0), nullptr);
    queue.Put(std::make_unique<CThreadMessage>());  // the queue still works after emptying
    EXPECT_NE(queue.Get(0), nullptr);
}

TEST(CThreadMessageQueue, ClearFreesALongBacklog)
{
    CThreadMessageQueue queue;
    // Messages are linked through next pointers, so this builds a 200000-long chain for Clear to
    // free.
    for (int i = 0; i < 200000; ++i) queue.Put(std::make_unique<CThreadMessage>());
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_EQ(queue.Get(0), nullptr);
}

// A message with a number, so that the order of a chain can be read back.
struct Numbered : CThreadMessage {
    explicit Numbered(int n) : number(n) {}
    int number;
};

MessageChain Chain(std::initializer_list<int> numbers)
{
    MessageChain chain;
    for (int n : numbers) chain.PushBack(std::make_unique<Numbered>(n));
    return chain;
}

// The numbers in order, then the count, e.g. "1 2 3 (3)"; a wrong count shows as a mismatch.
std::string Order(const MessageChain& chain)
{
    std::string out;
    for (const CThreadMessage* m = chain.Front(); m; m = m->next.get())
        out += std::to_string(static_cast<const Numbered*>(m)->number) + " ";
    return out + "(" + std::to_string(chain.Count()) + ")";
}

TEST(MessageChain, SplitsAndJoinsKeepOrderCountAndTail)
{
    struct Case {
        const char* name;
        // Each action starts from the chain 1 2 3 4.
        std::function<MessageChain(MessageChain&)> act;  // on 1 2 3 4; returns the other part
        const char* result;                              // the chain acted on, then 9 appended
        const char* other;
    };
    const Case cases[] = {
        {"first two", [](MessageChain& c) { return c.PopFront(2); }, "3 4 9 (3)", "1 2 (2)"},
        {"more than held", [](MessageChain& c) { return c.PopFront(7); }, "9 (1)", "1 2 3 4 (4)"},
        {"none", [](MessageChain& c) { return c.PopFront(0); }, "1 2 3 4 9 (5)", "(0)"},
        {"one",
         [](MessageChain& c) {
             MessageChain one;
             one.PushBack(c.PopFront());
             return one;
         },
         "2 3 4 9 (4)", "1 (1)"},
        {"append",
         [](MessageChain& c) {
             MessageChain more = Chain({5, 6});
             c.Append(std::move(more));
             // The moved-from chain is returned to show that Append leaves it empty, which "(0)"
             // checks.
             return more;
         },
         "1 2 3 4 5 6 9 (7)", "(0)"},
        {"prepend",
         [](MessageChain& c) {
             MessageChain more = Chain({5, 6});
             c.Prepend(std::move(more));
             return more;
         },
         "5 6 1 2 3 4 9 (7)", "(0)"},
        {"emptied, then prepended to",
         [](MessageChain& c) {
             MessageChain all = c.PopFront(4);
             c.Prepend(Chain({7}));
             return all;
         },
         "7 9 (2)", "1 2 3 4 (4)"},
        {"pushed in front",
         [](MessageChain& c) {
             c.PushFront(std::make_unique<Numbered>(0));
             return MessageChain();
         },
         "0 1 2 3 4 9 (6)", "(0)"},
    };
    for (const Case& c : cases) {
        MessageChain chain = Chain({1, 2, 3, 4});
        MessageChain other = c.act(chain);
        // Appending after each action shows the tail pointer still points at the real last
        // message, including when the chain was emptied and refilled.
        chain.PushBack(std::make_unique<Numbered>(9));  // the tail is still right
        EXPECT_EQ(Order(chain), c.result) << c.name;
        EXPECT_EQ(Order(other), c.other) << c.name;
    }
}

TEST(CThreadMessageQueue, ChainsGoInAndComeOutWholeAndInOrder)
{
    CThreadMessageQueue queue;
    queue.Put(std::make_unique<Numbered>(1));
    queue.PutChain(Chain({2, 3}));
    EXPECT_EQ(queue.Count(), 3u);
    // One Put and one PutChain come out as one chain in arrival order.
    EXPECT_EQ(Order(queue.TakeAll()), "1 2 3 (3)");
    EXPECT_EQ(queue.Count(), 0u);
    const auto start = Clock::now();
    EXPECT_EQ(queue.Get(30), nullptr);  // taking everything cleared the event: this get waits
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(25));
    queue.PutChain(Chain({4}));
    auto message = queue.Get(0);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(static_cast<Numbered&>(*message).number, 4);
    // TakeAll on an empty queue yields an empty chain, not a failure.
    EXPECT_EQ(Order(queue.TakeAll()), "(0)");
}

TEST(CEvent, AutoResetWaitClearsItAndTimedWaitEnds)
{
    // The first zero-time wait succeeds and the second fails, so the event starts set and a
    // successful wait clears it.
    CEvent event(false, true);
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
    const auto start = Clock::now();
    EXPECT_FALSE(event.Wait(20));
    // 18 ms allows timer slack under the 20 ms timeout.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(18));
    std::thread setter([&] { event.Set(); });
    // A Set from another thread ends a long wait early.
    EXPECT_TRUE(event.Wait(30000));
    setter.join();
}

}  // namespace
