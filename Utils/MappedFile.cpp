/*
 * Maps a whole file read-only. Open fills the address, data pointer and size, and the destructor
 * unmaps and closes the descriptor.
 */
#include "Utils/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OS_UTILS {

MappedFile::~MappedFile()
{
    if (address_) munmap(address_, size_);
    if (descriptor_ > 0) close(descriptor_);
}

bool MappedFile::Open(const std::string& path)
{
    descriptor_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) return false;
    struct stat info;
    if (fstat(descriptor_, &info) != 0) return false;
    void* address =
        mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_SHARED, descriptor_, 0);
    if (address == MAP_FAILED) return false;
    address_ = address;
    data_ = static_cast<const uint8_t*>(address);
    size_ = static_cast<uint64_t>(info.st_size);
    return true;
}

}  // namespace OS_UTILS
