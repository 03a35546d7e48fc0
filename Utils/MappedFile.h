#pragma once
// A read-only, shared memory mapping of a whole file.
#include <cstdint>
#include <string>

namespace OS_UTILS {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // False when the file cannot be opened, measured or mapped (an empty file cannot).
    bool Open(const std::string& path);

    const uint8_t* Data() const { return data_; }
    uint64_t Size() const { return size_; }

private:
    void* address_ = nullptr;
    const uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    int descriptor_ = 0;  // -1 after a failed open
};

}  // namespace OS_UTILS
