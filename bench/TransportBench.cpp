// Samples streamed by the fake server over loopback (pre-encoded batches, as fast as the socket
// takes them) through TransportTCP, the decoder and ServerAPI to one metric listener, next to a
// plain socket reader draining the same stream. Reports samples/s and, for the client, the CPU
// time of the whole process (receive, send and polling threads) per million samples.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "Utils/TransportTCP.h"
#include "server/SchemeHandlerTCP.h"
#include "server/ServerAPI.h"
#include "tests/support/FakeServerProcess.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kMeasureTime = 2s;

std::string Scenario(int perMetric, const char* start)
{
    return R"({"time_limit": 30, "connections": 1, "after_handshake": ["metric_list",
        "applications", "current_application"],
        "metrics": [{"uri": "metric.dx.fps", "name": "FPS", "units": "fps", "group": ""}],
        "samples": {"rate": 0, "metrics": 1, "per_metric": )" +
           std::to_string(perMetric) + R"(, "start": ")" + start + R"("}})";
}

double CpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct CountingListener : IMetricListener {
    void OnMetricValue(const MetricSample& sample) override
    {
        ++count;
        sum += sample.value;
    }
    uint64_t count = 0;
    double sum = 0;
};

void BM_PlainReader(benchmark::State& state)
{
    const int perMetric = int(state.range(0));
    FakeServerProcess server(Scenario(perMetric, "handshake"));
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(server.Port()));
    if (server.Port() == 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        state.SkipWithError("fake server not reachable");
        return;
    }
    const std::vector<uint8_t> hello = TransportTCP::BuildClientHello();
    send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
    std::vector<char> buffer(1 << 18);
    const double batchBytes = 16 + 8 + 40.0 * perMetric;
    for (auto _ : state) {
        uint64_t bytes = 0;
        // Let the stream start, then drain for a fixed time.
        while (bytes < (1u << 20))
            bytes += uint64_t(std::max<ssize_t>(0, recv(fd, buffer.data(), buffer.size(), 0)));
        bytes = 0;
        const auto start = Clock::now();
        while (Clock::now() - start < kMeasureTime) {
            const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            bytes += uint64_t(n);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["samples/s"] = double(bytes) / batchBytes * perMetric / seconds;
    }
    close(fd);
}

void BM_TransportToListener(benchmark::State& state)
{
    const int perMetric = int(state.range(0));
    FakeServerProcess server(Scenario(perMetric, "subscribed"));
    ServerAPI api(0xFFFFFFFF);
    SchemeHandlerTCP handler(api);
    CountingListener listener;
    auto subscription = api.AddMetricListener(L"metric.dx.fps", &listener);
    handler.Connect(ConnectionAddress::Parse(server.Address()), false);
    const auto deadline = Clock::now() + 10s;
    while (listener.count < (1u << 16) && Clock::now() < deadline) {
        handler.Update(0.001);
        std::this_thread::sleep_for(100us);
    }
    if (listener.count == 0) {
        state.SkipWithError("no samples arrived");
        return;
    }
    for (auto _ : state) {
        const uint64_t before = listener.count;
        const double cpuBefore = CpuSeconds();
        const auto start = Clock::now();
        // Polled like a busy main loop: every 0.5 ms, not spinning.
        while (Clock::now() - start < kMeasureTime && handler.GetState() == CONNECTION_CONNECTED) {
            handler.Update(0.0005);
            std::this_thread::sleep_for(500us);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double samples = double(listener.count - before);
        state.SetIterationTime(seconds);
        state.counters["samples/s"] = samples / seconds;
        state.counters["cpu_s_per_1M_samples"] = (CpuSeconds() - cpuBefore) / samples * 1e6;
    }
    benchmark::DoNotOptimize(listener.sum);
    handler.Disconnect();
}

}  // namespace

BENCHMARK(BM_PlainReader)
    ->Arg(32)
    ->Arg(128)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_TransportToListener)
    ->Arg(32)
    ->Arg(128)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
