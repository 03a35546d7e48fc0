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

    const uint8_t* Data() const { return m_data; }
    uint64_t Size() const { return m_size; }

private:
    void* m_address = nullptr;
    const uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
    int m_descriptor = 0;  // -1 after a failed open
};

}  // namespace OS_UTILS
