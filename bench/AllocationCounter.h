#pragma once
// Heap allocations made through operator new since the program started. A benchmark that
// counts links AllocationCounter.cpp, which replaces the global operator new.
#include <cstddef>

size_t HeapAllocationCount();
