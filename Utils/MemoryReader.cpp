/*
 * Reads move a position through a borrowed byte block. Read advances the reader's own position
 * through ReadAt, which also serves callers that keep their own position.
 */
#include "Utils/MemoryReader.h"

#include <algorithm>
#include <cstring>

namespace OS_UTILS {

bool MemoryReader::Seek(uint64_t offset)
{
    // Seeking to exactly the size is allowed and leaves the reader at its end.
    if (offset > size_) return false;
    position_ = offset;
    return true;
}

int64_t MemoryReader::Read(void* destination, uint64_t length)
{
    return ReadAt(*this, position_, destination, length);
}

int64_t ReadAt(const MemoryReader& reader, uint64_t& position, void* destination, uint64_t length)
{
    if (position >= reader.size_) return -1;
    // The count is clipped to what remains: asking for 10 bytes at position 6 of 8 yields 2.
    uint64_t count = std::min(length, reader.size_ - position);
    if (destination) {
        if (reader.begin_)
            memcpy(destination, reader.begin_ + position, count);
        else
            memset(destination, 0, length);  // a reader without a buffer reads zeros
    }
    position += count;
    return static_cast<int64_t>(count);
}

}  // namespace OS_UTILS
