#pragma once
// An exclusive flock on a file or folder, held until Unlock; excludes other processes and
// other descriptors of the same file.
#include <cstdio>
#include <string>

namespace OS_UTILS {

class ScopedFlock {
public:
    // Opens the path read-only (a folder may be given). Throws std::runtime_error("Invalid
    // argument") when it cannot be opened. With lock set, blocks until the lock is granted.
    ScopedFlock(const std::string& path, bool lock);
    // Borrows the descriptor or the stream's descriptor; throws as above when unusable.
    ScopedFlock(int descriptor, bool lock);
    ScopedFlock(FILE* stream, bool lock);
    // Unlocks and closes what is still held, so an early exit cannot leak either.
    ~ScopedFlock();
    ScopedFlock(const ScopedFlock&) = delete;
    ScopedFlock& operator=(const ScopedFlock&) = delete;

    bool Lock();
    void Unlock();
    void Close();
    bool IsLocked() const { return locked_; }

private:
    int descriptor_ = 0;
    bool owns_ = false;
    bool locked_ = false;
};

}  // namespace OS_UTILS
