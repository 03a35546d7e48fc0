/*
 * Replaces the global operator new and delete, both scalar and array, so each heap allocation
 * through them is counted. Its usable size is added to a running total, and a peak is kept beside
 * it. The counters are relaxed atomics, so reads of different counters are not one snapshot.
 */
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

std::atomic<size_t> g_allocations{0};
std::atomic<size_t> g_inUse{0};
std::atomic<size_t> g_peak{0};

}  // namespace

size_t HeapAllocationCount()
{
    return g_allocations.load(std::memory_order_relaxed);
}

size_t HeapBytesInUse()
{
    return g_inUse.load(std::memory_order_relaxed);
}

size_t HeapPeakBytes()
{
    return g_peak.load(std::memory_order_relaxed);
}

void ResetHeapPeak()
{
    g_peak.store(HeapBytesInUse(), std::memory_order_relaxed);
}

void* operator new(size_t n)
{
    // A zero-byte request asks malloc for one byte, so it still gets a distinct pointer.
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // The usable size, not n, is added here and subtracted on delete, so the totals balance.
    const size_t bytes = malloc_usable_size(p);
    const size_t inUse = g_inUse.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    size_t peak = g_peak.load(std::memory_order_relaxed);
    // The peak is raised only if this total exceeds it. A failed exchange reloads peak and
    // retries.
    while (inUse > peak && !g_peak.compare_exchange_weak(peak, inUse, std::memory_order_relaxed)) {
    }
    return p;
}
// The replaced operator new allocates with malloc, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    if (!p) return;
    g_inUse.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    operator delete(p);
}
// Arrays too: a sanitizer's runtime would otherwise take them, unseen by the counts.
void* operator new[](size_t n)
{
    return operator new(n);
}
void operator delete[](void* p) noexcept
{
    operator delete(p);
}
void operator delete[](void* p, size_t) noexcept
{
    operator delete(p);
}
#pragma GCC diagnostic pop
