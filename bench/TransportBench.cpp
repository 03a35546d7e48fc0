// Samples streamed by two replay servers (ReplayServer.cpp, as fast as the socket takes them)
// over loopback, one to a plain socket reader that only drains them, the other through
// TransportTCP, the decoder and ServerAPI to one metric listener, polled like a busy main loop.
// Reports both rates and their ratio from the same run, the heap allocations per message on
// the receive-decode-dispatch road once warmed up (and those of the warm-up), and the CPU time
// of the whole process (receive, send and polling threads) per million samples.
#include "ServerAPI/MessageHeader.h"
#include "ServerAPI/WireBytes.h"
#include "Utils/TransportTCP.h"
#include "Utils/UniqueFd.h"
#include "server/MessageWriter.h"
#include "server/SchemeHandlerTCP.h"
#include "server/ServerAPI.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/FakeServerProcess.h"
#include "tests/support/ListeningProcess.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kTurns = 4;
constexpr auto kTurnTime = 500ms;
constexpr wchar_t kUri[] = L"metric.dx.fps";

double CpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The recordings: the fake server streams one metric, perMetric samples a batch, after a
// subscription, to each of two replay servers once.
std::string RecordedScenario(int perMetric)
{
    return R"({"time_limit": 60, "connections": 2, "actions": null,
        "after_handshake": ["metric_list", "applications", "current_application"],
        "metrics": [{"uri": "metric.dx.fps", "name": "FPS", "units": "fps", "group": ""}],
        "samples": {"rate": 0, "count": 4, "per_metric": )" +
           std::to_string(perMetric) + R"(, "close_at_end": true}})";
}

ListeningProcess ReplayServer(const FakeServerProcess& recorded)
{
    return ListeningProcess({VEXA_REPLAY_SERVER, "--record-from", std::to_string(recorded.Port()),
                             "--time-limit", "300"},
                            "PORT ");
}

bool ReceiveFrame(int fd, std::vector<uint8_t>& frame)
{
    frame.resize(kMessageHeaderBytes);
    for (size_t got = 0; got < frame.size();) {
        const ssize_t n = recv(fd, frame.data() + got, frame.size() - got, 0);
        if (n <= 0) return false;
        got += size_t(n);
        if (got == kMessageHeaderBytes)
            frame.resize(kMessageHeaderBytes + Wire::LoadU32(frame.data() + kMessageLengthOffset));
    }
    return true;
}

// A subscriber that does nothing but recv() the stream.
class PlainReader {
public:
    explicit PlainReader(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        if (connect(fd_.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        const std::vector<uint8_t> hello = TransportTCP::BuildClientHello();
        send(fd_.Get(), hello.data(), hello.size(), MSG_NOSIGNAL);
        std::vector<uint8_t> frame;
        while (ReceiveFrame(fd_.Get(), frame) &&
               Wire::LoadU32(frame.data() + kMessageCodeOffset) != IRC_APPLICATION) {
        }
        MessageWriter subscribe;
        subscribe.Begin(IRC_SUBSCRIPTIONS);
        subscribe.AppendU32(1);
        subscribe << std::wstring(kUri);
        send(fd_.Get(), subscribe.Message().data(), subscribe.Message().size(), MSG_NOSIGNAL);
        while (ReceiveFrame(fd_.Get(), frame)) {
            if (Wire::LoadU32(frame.data() + kMessageCodeOffset) != IRC_SUBSCRIPTIONS) continue;
            subscribed_ = true;
            break;
        }
    }
    bool Subscribed() const { return subscribed_; }

    // Bytes read in `time`, after what waited in the socket while others ran.
    uint64_t Drain(Clock::duration time)
    {
        while (recv(fd_.Get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT) > 0) {
        }
        uint64_t bytes = 0;
        const auto start = Clock::now();
        while (Clock::now() - start < time) {
            const ssize_t n = recv(fd_.Get(), buffer_.data(), buffer_.size(), 0);
            if (n <= 0) return 0;
            bytes += uint64_t(n);
        }
        return bytes;
    }

private:
    UniqueFd fd_;
    bool subscribed_ = false;
    std::vector<char> buffer_ = std::vector<char>(1 << 20);
};

struct CountingListener : IMetricListener {
    void OnMetricValue(const MetricSample& sample) override
    {
        ++count;
        sum += sample.value;
    }
    uint64_t count = 0;
    double sum = 0;
};

// The plain reader and the client take turns, so that both see the same load of a busy
// machine; each turn starts with what waited meanwhile and is then measured.
void BM_TransportToListener(benchmark::State& state)
{
    const int perMetric = int(state.range(0));
    FakeServerProcess recorded(RecordedScenario(perMetric));
    ListeningProcess readerServer = ReplayServer(recorded);
    ListeningProcess clientServer = ReplayServer(recorded);
    PlainReader reader(readerServer.Port());
    if (!reader.Subscribed() || clientServer.Port() == 0) {
        state.SkipWithError("replay servers not started");
        return;
    }

    ServerAPI api(0xFFFFFFFF);
    SchemeHandlerTCP handler(api);
    CountingListener listener;
    auto subscription = api.AddMetricListener(kUri, &listener);
    handler.Connect(ConnectionAddress::Parse(L"127.0.0.1:" + std::to_wstring(clientServer.Port())),
                    false);
    // Polled like a busy main loop: every 0.5 ms, not spinning.
    auto poll = [&] {
        handler.Update(0.0005);
        std::this_thread::sleep_for(500us);
    };
    // Until the receive loop has made the messages that it recycles from then on: no
    // allocation for half a second.
    const auto warmUpEnd = Clock::now() + 15s;
    const size_t startAllocations = HeapAllocationCount();
    size_t allocations = startAllocations;
    for (auto quietSince = Clock::now(); Clock::now() < warmUpEnd;) {
        poll();
        if (HeapAllocationCount() != allocations) {
            allocations = HeapAllocationCount();
            quietSince = Clock::now();
        } else if (Clock::now() - quietSince > 500ms && listener.count > 0) {
            break;
        }
    }
    if (listener.count == 0 || handler.GetState() != CONNECTION_CONNECTED) {
        state.SkipWithError("no samples arrived");
        return;
    }
    const double warmUpAllocations = double(HeapAllocationCount() - startAllocations);

    for (auto _ : state) {
        double readerBytes = 0, readerSeconds = 0, samples = 0, seconds = 0, cpu = 0;
        size_t clientAllocations = 0;
        for (int turn = 0; turn < kTurns; ++turn) {
            auto start = Clock::now();
            readerBytes += double(reader.Drain(kTurnTime));
            readerSeconds += std::chrono::duration<double>(Clock::now() - start).count();

            poll();  // what arrived during the reader's turn
            const uint64_t before = listener.count;
            const double cpuBefore = CpuSeconds();
            const size_t allocationsBefore = HeapAllocationCount();
            start = Clock::now();
            while (Clock::now() - start < kTurnTime) poll();
            seconds += std::chrono::duration<double>(Clock::now() - start).count();
            samples += double(listener.count - before);
            cpu += CpuSeconds() - cpuBefore;
            clientAllocations += HeapAllocationCount() - allocationsBefore;
        }
        const double batchBytes = kMessageHeaderBytes + 8 + 40.0 * perMetric;
        const double readerRate = readerBytes / batchBytes * perMetric / readerSeconds;
        state.SetIterationTime(seconds);
        state.counters["samples/s"] = samples / seconds;
        state.counters["reader_samples/s"] = readerRate;
        state.counters["to_reader"] = samples / seconds / readerRate;
        state.counters["allocs/msg"] = double(clientAllocations) / (samples / perMetric);
        state.counters["warmup_allocs"] = warmUpAllocations;
        state.counters["cpu_s_per_1M_samples"] = cpu / samples * 1e6;
    }
    benchmark::DoNotOptimize(listener.sum);
    handler.Disconnect();
}

}  // namespace

BENCHMARK(BM_TransportToListener)
    ->Arg(4)
    ->Arg(32)
    ->Arg(1000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
