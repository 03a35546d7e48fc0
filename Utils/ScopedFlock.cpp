/*
 * Holds an exclusive flock on a descriptor that it either opened from a path, in which case it
 * owns and closes it, or borrowed from a caller or stream, in which case it never closes it.
 * locked_ records the lock state, so repeated Lock or Unlock calls do nothing. The destructor
 * unlocks first and then closes only an owned descriptor.
 */
#include "Utils/ScopedFlock.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace OS_UTILS {

ScopedFlock::ScopedFlock(const std::string& path, bool lock) : owns_(true)
{
    descriptor_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ <= 0) {
        // Since 0 is the no-descriptor value of descriptor_, an opened descriptor 0 is closed and
        // refused.
        if (descriptor_ == 0) close(descriptor_);
        descriptor_ = 0;
        throw std::runtime_error("Invalid argument");
    }
    if (lock) Lock();
}

ScopedFlock::ScopedFlock(int descriptor, bool lock) : descriptor_(descriptor)
{
    if (descriptor_ <= 0) throw std::runtime_error("Invalid argument");
    if (lock) Lock();
}

ScopedFlock::ScopedFlock(FILE* stream, bool lock)
{
    if (!stream || fileno(stream) <= 0) throw std::runtime_error("Invalid argument");
    descriptor_ = fileno(stream);
    if (lock) Lock();
}

ScopedFlock::~ScopedFlock()
{
    Unlock();
    Close();
}

bool ScopedFlock::Lock()
{
    if (locked_) return true;
    // Without LOCK_NB this blocks. A failure, such as an interrupted wait, leaves locked_ false.
    locked_ = flock(descriptor_, LOCK_EX) == 0;
    return locked_;
}

void ScopedFlock::Unlock()
{
    if (!locked_) return;
    flock(descriptor_, LOCK_UN);
    locked_ = false;
}

void ScopedFlock::Close()
{
    // A borrowed descriptor belongs to the caller and is left open.
    if (descriptor_ <= 0 || !owns_) return;
    close(descriptor_);  // also releases a lock still held through it
    descriptor_ = 0;
    owns_ = false;
    locked_ = false;
}

}  // namespace OS_UTILS
