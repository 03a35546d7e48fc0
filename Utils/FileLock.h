#pragma once
// An exclusive, non-blocking flock on a file, handed over to a reading or writing stream.
#include <cstdio>
#include <memory>
#include <string>

namespace OS_UTILS {

class IFileLock {
public:
    class IAccessor {
    public:
        virtual ~IAccessor() = default;
        virtual FILE* GetFile() = 0;
    };
    class IReader : public IAccessor {};
    class IWriter : public IAccessor {};

    virtual ~IFileLock() = default;
    // Wrap the locked descriptor in a stream ("r" or "w") that takes it over; null when the
    // descriptor was already handed over or cannot be wrapped.
    virtual std::unique_ptr<IReader> OpenReader() = 0;
    virtual std::unique_ptr<IWriter> OpenWriter() = 0;
};

class FileLock final : public IFileLock {
public:
    explicit FileLock(int descriptor) : descriptor_(descriptor) {}
    ~FileLock() override;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    std::unique_ptr<IReader> OpenReader() override;
    std::unique_ptr<IWriter> OpenWriter() override;

private:
    FILE* TakeStream(const char* mode);

    int descriptor_;  // -1 once handed over to a stream
};

// Opens the file (for writing: its folder created when missing, the file created or
// truncated; else read-only, created when missing; mode 0666 before the umask) and locks it
// with flock(LOCK_EX | LOCK_NB). Null when the open or the lock fails.
std::unique_ptr<IFileLock> CreateFileLock(const std::string& path, bool readToo, bool forWriting);

}  // namespace OS_UTILS
