#pragma once
// Sequential reads over a block of bytes that the reader does not own.
#include <cstdint>

namespace OS_UTILS {

class MemoryReader {
public:
    MemoryReader(const void* begin, uint64_t size)
        : begin_(static_cast<const uint8_t*>(begin)),
          size_(size)
    {
    }

    // False when offset lies beyond the size.
    bool Seek(uint64_t offset);
    bool AtEnd() const { return position_ == size_; }
    // Copies (or, with a null destination, skips) up to length bytes; -1 at the end.
    int64_t Read(void* destination, uint64_t length);

    // The same read at a position kept by the caller; the reader's own position stays.
    friend int64_t ReadAt(const MemoryReader& reader, uint64_t& position, void* destination,
                          uint64_t length);

private:
    const uint8_t* begin_;
    uint64_t size_;
    uint64_t position_ = 0;  // the current pointer, as an offset from begin
};

int64_t ReadAt(const MemoryReader& reader, uint64_t& position, void* destination, uint64_t length);

}  // namespace OS_UTILS
