#include "Utils/ScopedFlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <stdexcept>

namespace OS_UTILS {

ScopedFlock::ScopedFlock(const std::string& path, bool lock) : m_owns(true)
{
    m_descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_descriptor <= 0) {
        if (m_descriptor == 0)
            close(m_descriptor);
        m_descriptor = 0;
        throw std::runtime_error("Invalid argument");
    }
    if (lock)
        Lock();
}

ScopedFlock::ScopedFlock(int descriptor, bool lock) : m_descriptor(descriptor)
{
    if (m_descriptor <= 0)
        throw std::runtime_error("Invalid argument");
    if (lock)
        Lock();
}

ScopedFlock::ScopedFlock(FILE* stream, bool lock)
{
    if (!stream || fileno(stream) <= 0)
        throw std::runtime_error("Invalid argument");
    m_descriptor = fileno(stream);
    if (lock)
        Lock();
}

ScopedFlock::~ScopedFlock()
{
    Unlock();
    Close();
}

bool ScopedFlock::Lock()
{
    if (m_locked)
        return true;
    m_locked = flock(m_descriptor, LOCK_EX) == 0;
    return m_locked;
}

void ScopedFlock::Unlock()
{
    if (!m_locked)
        return;
    flock(m_descriptor, LOCK_UN);
    m_locked = false;
}

void ScopedFlock::Close()
{
    if (m_descriptor <= 0 || !m_owns)
        return;
    close(m_descriptor);  // also releases a lock still held through it
    m_descriptor = 0;
    m_owns = false;
    m_locked = false;
}

}  // namespace OS_UTILS
