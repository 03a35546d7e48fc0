#include "Utils/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OS_UTILS {

MappedFile::~MappedFile()
{
    if (m_address)
        munmap(m_address, m_size);
    if (m_descriptor > 0)
        close(m_descriptor);
}

bool MappedFile::Open(const std::string& path)
{
    m_descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_descriptor < 0)
        return false;
    struct stat info;
    if (fstat(m_descriptor, &info) != 0)
        return false;
    void* address = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_SHARED, m_descriptor, 0);
    if (address == MAP_FAILED)
        return false;
    m_address = address;
    m_data = static_cast<const uint8_t*>(address);
    m_size = static_cast<uint64_t>(info.st_size);
    return true;
}

}  // namespace OS_UTILS
