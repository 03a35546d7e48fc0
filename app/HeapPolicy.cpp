#include "app/HeapPolicy.h"

#include <malloc.h>

namespace {

// Freed memory kept at the top of the heap before any goes back: more than a frame's worth of
// the rasteriser's blocks at the largest window.
constexpr int kTrimThreshold = 256 << 20;
// Blocks at least this large are mapped on their own (the largest value glibc takes).
constexpr int kMmapThreshold = 32 << 20;

}  // namespace

void KeepHeapBetweenFrames()
{
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
}
