// The helpers that main loops call every frame or tick.
#include "Utils/CCriticalSection.h"
#include "Utils/StringUtils.h"
#include "Utils/TimeUtils.h"

#include <benchmark/benchmark.h>

// Times one read of the monotonic clock; DoNotOptimize keeps each call from being dropped.
static void BM_GetMonotonicTimeNs(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(OS_UTILS::GetMonotonicTimeNs());
}
BENCHMARK(BM_GetMonotonicTimeNs);

// Times one lock and unlock of a section no other thread holds.
static void BM_ScopedLockUncontended(benchmark::State& state)
{
    CCriticalSection section;
    for (auto _ : state) {
        CScopedLock guard(section);
        // ClobberMemory makes the compiler treat memory as touched inside the lock, so the empty
        // critical section stays.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScopedLockUncontended);

static void BM_SplitString(benchmark::State& state)
{
    const std::string text = "/home/user/VEXA/Logs/Orvella/session/file.tsv";
    std::vector<std::string> parts;
    for (auto _ : state) {
        // Clearing keeps the vector's capacity, so later iterations do not pay for regrowing it.
        parts.clear();
        OS_UTILS::SplitString(text, "/", parts);
        benchmark::DoNotOptimize(parts.data());
    }
}
BENCHMARK(BM_SplitString);
