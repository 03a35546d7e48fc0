#pragma once
// What a program allocated through the global operator new: a benchmark or test that counts
// links AllocationCounter.cpp, which replaces it. Bytes are the allocator's usable sizes.
#include <cstddef>

// Allocations since the program started.
size_t HeapAllocationCount();
// Bytes allocated and not yet freed.
size_t HeapBytesInUse();
// The most bytes in use at once since the last ResetHeapPeak (or the start).
size_t HeapPeakBytes();
void ResetHeapPeak();
