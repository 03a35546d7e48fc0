#pragma once
// Vectors kept from one use to the next, so that a steady stream of work allocates nothing.
#include <cstddef>
#include <vector>

namespace OS_UTILS {

// Frees the vector's storage when a rare large use left it above maxBytes: the memory of one
// huge message must not stay for the rest of the run.
template <class T> void TrimReused(std::vector<T>& v, size_t maxBytes = size_t{1} << 20)
{
    if (v.capacity() * sizeof(T) > maxBytes) std::vector<T>().swap(v);
}

}  // namespace OS_UTILS
