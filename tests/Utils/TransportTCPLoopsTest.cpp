#include "Utils/TransportTCPLoops.h"

#include "ServerAPI/MessageHeader.h"
#include "ServerAPI/WireBytes.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Empty frames whose reserved word numbers them.
std::vector<uint8_t> Frames(uint32_t first, uint32_t count)
{
    std::vector<uint8_t> bytes(size_t(count) * kMessageHeaderBytes);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* frame = bytes.data() + size_t(i) * kMessageHeaderBytes;
        Wire::StoreU32(frame + kMessageMagicOffset, kMessageMagic);
        Wire::StoreU32(frame + kMessageCodeOffset, IRC_IGNORED_312);
        Wire::StoreU32(frame + kMessageReservedOffset, first + i);
    }
    return bytes;
}

// One frame with `payload` bytes after its header, numbered like those above.
std::vector<uint8_t> Frame(uint32_t number, uint32_t payload)
{
    std::vector<uint8_t> frame = Frames(number, 1);
    Wire::StoreU32(frame.data() + kMessageLengthOffset, payload);
    frame.resize(kMessageHeaderBytes + payload, 0x5a);
    return frame;
}

uint32_t Number(const CThreadMessage& m)
{
    return Wire::LoadU32(static_cast<const ReceivedMessage&>(m).data.data() +
                         kMessageReservedOffset);
}

// A receive loop reading one end of a socket pair; the test writes the other.
struct ReceiveLoopFixture : testing::Test {
    void SetUp() override
    {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        socket.Adopt(ends[0]);
        peer = ends[1];
        loop.Park();
        loop.Start();
        loop.Resume();
    }
    void TearDown() override
    {
        EndWriter();
        socket.Shutdown();
        loop.Park();
        close(peer);
        socket.Close();
    }

    // Ends a writer thread that may be blocked on a full socket.
    void EndWriter()
    {
        if (!writer.joinable()) return;
        shutdown(peer, SHUT_RDWR);
        writer.join();
    }

    bool Send(const std::vector<uint8_t>& bytes)
    {
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = send(peer, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }

    // Sends messages of 1 MiB without taking them: the cap is reached after a few dozen while
    // the writer still writes, and the receive thread then waits for messages to come back.
    bool FillToTheCap()
    {
        constexpr uint32_t kPayload = 1 << 20;
        std::vector<uint8_t> frame(kMessageHeaderBytes + kPayload);
        Wire::StoreU32(frame.data() + kMessageMagicOffset, kMessageMagic);
        Wire::StoreU32(frame.data() + kMessageLengthOffset, kPayload);
        writer = std::thread([this, frame] {
            while (Send(frame)) {
            }
        });
        const uint64_t fitting = ReceiveThreadLoop::kMaxMessageBytes / kPayload;
        return test::WaitUntil([&] { return loop.QueuedCount() + 1 >= fitting; }, 60s);
    }

    // Takes what has arrived until `count` messages came, giving each batch back.
    std::vector<uint32_t> TakeUntil(size_t count,
                                    std::vector<const CThreadMessage*>* seen = nullptr)
    {
        std::vector<uint32_t> numbers;
        test::WaitUntil(
            [&] {
                SampleTimes times;
                MessageChain batch = loop.TakeAll(times);
                for (const CThreadMessage* m = batch.Front(); m; m = m->next.get()) {
                    numbers.push_back(Number(*m));
                    if (seen) seen->push_back(m);
                }
                loop.Recycle(std::move(batch));
                return numbers.size() >= count;
            },
            60s);
        return numbers;
    }

    DataSocket socket;
    ReceiveThreadLoop loop{&socket};
    int peer = -1;
    std::thread writer;
};

TEST_F(ReceiveLoopFixture, MessagesGivenBackAreRefilledInsteadOfMade)
{
    ASSERT_TRUE(Send(Frames(0, 3)));
    std::vector<const CThreadMessage*> first;
    ASSERT_EQ(TakeUntil(3, &first), (std::vector<uint32_t>{0, 1, 2}));
    ASSERT_TRUE(Send(Frames(3, 3)));
    std::vector<const CThreadMessage*> second;
    ASSERT_EQ(TakeUntil(3, &second), (std::vector<uint32_t>{3, 4, 5}));
    EXPECT_EQ(std::set<const CThreadMessage*>(first.begin(), first.end()),
              std::set<const CThreadMessage*>(second.begin(), second.end()));
}

TEST_F(ReceiveLoopFixture, WhatMessagesTakeIsCappedNotTheirPayload)
{
    // Empty frames cost their 16 bytes and a message each: counted by payload, the cap would
    // hold all of them.
    constexpr uint32_t kFrames = 1000000;
    const uint64_t fitting =
        ReceiveThreadLoop::kMaxMessageBytes / (sizeof(ReceivedMessage) + kMessageHeaderBytes);
    ASSERT_LT(fitting, kFrames);
    std::atomic<bool> allSent{false};
    writer = std::thread([this, &allSent] { allSent = Send(Frames(0, kFrames)); });

    // Untaken, the queue grows until the cap holds it (then stays for a second).
    uint32_t queued = 0;
    auto last = std::chrono::steady_clock::now();
    test::WaitUntil(
        [&] {
            const uint32_t now = loop.QueuedCount();
            if (now != queued) {
                queued = now;
                last = std::chrono::steady_clock::now();
            }
            return queued >= kFrames || std::chrono::steady_clock::now() - last > 1s;
        },
        120s, nullptr, 10ms);
    EXPECT_LE(queued, fitting);
    EXPECT_FALSE(allSent);

    // Taking and giving back lets the rest through, whole and in order.
    const std::vector<uint32_t> numbers = TakeUntil(kFrames);
    ASSERT_EQ(numbers.size(), size_t(kFrames));
    EndWriter();
    for (uint32_t i = 0; i < kFrames; ++i) ASSERT_EQ(numbers[i], i);
}

TEST_F(ReceiveLoopFixture, AMessageLargerThanTheCapWaitsForEverythingElseToComeBack)
{
    const uint32_t large = uint32_t(ReceiveThreadLoop::kMaxMessageBytes) + (1 << 20);
    writer = std::thread([this, large] {
        Send(Frames(0, 1));
        Send(Frame(1, large));
        Send(Frames(2, 1));
    });
    auto takeOne = [&] {
        MessageChain taken;
        test::WaitUntil(
            [&] {
                SampleTimes times;
                taken.Append(loop.TakeAll(times));
                return !taken.Empty();
            },
            60s);
        return taken;
    };
    MessageChain first = takeOne();
    ASSERT_EQ(first.Count(), 1u);
    EXPECT_EQ(Number(*first.Front()), 0u);
    // Held, the small one leaves no room for the large one; given back, it does.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(loop.QueuedCount(), 0u);
    loop.Recycle(std::move(first));
    MessageChain second = takeOne();
    ASSERT_EQ(second.Count(), 1u);
    const auto& data = static_cast<const ReceivedMessage&>(*second.Front()).data;
    ASSERT_EQ(data.size(), kMessageHeaderBytes + large);
    EXPECT_EQ(Number(*second.Front()), 1u);
    EXPECT_EQ(data.back(), 0x5a);
    // Likewise the large one held: the next small one waits for it.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(loop.QueuedCount(), 0u);
    loop.Recycle(std::move(second));
    MessageChain third = takeOne();
    ASSERT_EQ(third.Count(), 1u);
    EXPECT_EQ(Number(*third.Front()), 2u);
    loop.Recycle(std::move(third));
}

TEST_F(ReceiveLoopFixture, WhatWasReadBeforeAFailureIsHandedOverFirst)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> ending;  // after three good frames
        int error;
    };
    std::vector<uint8_t> badMagic = Frames(3, 1), tooLarge = Frames(3, 1), cut = Frame(3, 100);
    cut.pop_back();
    Wire::StoreU32(badMagic.data() + kMessageMagicOffset, 0x12345678);
    Wire::StoreU32(tooLarge.data() + kMessageLengthOffset, uint32_t(kMaxPayloadBytes + 1));
    const Case cases[] = {
        {"closed mid-header", std::vector<uint8_t>(5, 0), ReceiveThreadLoop::kHeaderReadFailed},
        {"closed mid-payload", cut, ReceiveThreadLoop::kHeaderReadFailed},
        {"bad magic", badMagic, ReceiveThreadLoop::kBadMagic},
        {"length over the limit", tooLarge, ReceiveThreadLoop::kPayloadTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        socket.Shutdown();  // a read blocked on the idle socket would keep Park() waiting
        loop.Park();
        socket.Close();
        close(peer);
        socket.Adopt(ends[0]);
        peer = ends[1];
        loop.Resume();
        std::vector<uint8_t> bytes = Frames(0, 3);
        bytes.insert(bytes.end(), c.ending.begin(), c.ending.end());
        ASSERT_TRUE(Send(bytes));
        shutdown(peer, SHUT_WR);
        ASSERT_TRUE(
            test::WaitUntil([&] { return loop.GetError() != ReceiveThreadLoop::kNone; }, 60s));
        EXPECT_EQ(loop.GetError(), c.error);
        EXPECT_EQ(TakeUntil(3), (std::vector<uint32_t>{0, 1, 2}));
        EXPECT_EQ(loop.QueuedCount(), 0u);
    }
}

TEST_F(ReceiveLoopFixture, ParkEndsAWaitForMemory)
{
    ASSERT_TRUE(FillToTheCap());
    loop.Park();
    EXPECT_FALSE(loop.IsResumed());
}

TEST_F(ReceiveLoopFixture, StopEndsAWaitForMemory)
{
    ASSERT_TRUE(FillToTheCap());
    EXPECT_TRUE(loop.Stop(60000));
}

}  // namespace
