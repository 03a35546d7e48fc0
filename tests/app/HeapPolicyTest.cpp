#include "app/HeapPolicy.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerAllocator = true;
#else
constexpr bool kSanitizerAllocator = false;
#endif

// What the software rasteriser does in a frame: some hundred blocks of 64 KiB taken while it bins
// and freed together once the frame is drawn.
TEST(HeapPolicy, AFramesBlocksStayInTheHeapForTheNext)
{
    if (kSanitizerAllocator) GTEST_SKIP() << "a sanitizer's allocator keeps no program break";
    KeepHeapBetweenFrames();
    std::vector<void*> blocks(400);
    const void* previousTop = nullptr;
    for (int frame = 0; frame < 4; ++frame) {
        for (void*& block : blocks) {
            block = std::malloc(64 << 10);
            ASSERT_NE(block, nullptr);
            std::memset(block, frame, 64 << 10);
        }
        const void* top = sbrk(0);
        for (void* block : blocks) std::free(block);
        EXPECT_EQ(sbrk(0), top) << "frame " << frame << ": the heap's top went back";
        if (frame > 0) {
            EXPECT_EQ(top, previousTop) << "frame " << frame << ": the heap grew again";
        }
        previousTop = top;
    }
}

}  // namespace
