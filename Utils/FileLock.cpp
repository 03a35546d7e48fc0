/*
 * Opens a file, takes an exclusive, non-blocking flock on its descriptor, and lets the holder turn
 * that descriptor into a stdio stream for reading or writing. The lock belongs to the open
 * descriptor, so it lasts as long as the descriptor does. First FileLock holds it; after
 * TakeStream, the stream held by StreamAccessor holds it until fclose. A lock hands over at most
 * one stream.
 */
#include "Utils/FileLock.h"

#include "Utils/FileUtils.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace OS_UTILS {
namespace {

// Owns a stream; closing it releases the descriptor and with it the lock.
template <class Interface> class StreamAccessor final : public Interface {
public:
    explicit StreamAccessor(FILE* file) : file_(file) {}
    ~StreamAccessor() override { fclose(file_); }
    FILE* GetFile() override { return file_; }

private:
    FILE* file_;
};

}  // namespace

FileLock::~FileLock()
{
    // Only a descriptor not yet handed to a stream is closed here. After a handover, the stream's
    // fclose releases the lock instead.
    if (descriptor_ >= 0) close(descriptor_);
}

FILE* FileLock::TakeStream(const char* mode)
{
    if (descriptor_ < 0) return nullptr;
    FILE* file = fdopen(descriptor_, mode);
    // The descriptor is given up only when fdopen succeeds. On failure the lock still owns it, so
    // the destructor still closes it.
    if (file) descriptor_ = -1;
    return file;
}

std::unique_ptr<IFileLock::IReader> FileLock::OpenReader()
{
    FILE* file = TakeStream("r");
    return file ? std::make_unique<StreamAccessor<IReader>>(file) : nullptr;
}

std::unique_ptr<IFileLock::IWriter> FileLock::OpenWriter()
{
    FILE* file = TakeStream("w");
    return file ? std::make_unique<StreamAccessor<IWriter>>(file) : nullptr;
}

std::unique_ptr<IFileLock> CreateFileLock(const std::string& path, bool readToo, bool forWriting)
{
    int flags = O_CLOEXEC;
    if (forWriting) {
        size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            std::string folder = path.substr(0, slash);
            // Opening for writing would fail on a missing folder, so the folder chain is made
            // first. A path without "/" uses the working folder.
            if (!IsDirectory(folder)) MakeDirectories(folder);
        }
        flags |= (readToo ? O_RDWR : O_WRONLY) | O_CREAT;
    } else {
        flags |= O_RDONLY | O_CREAT;
    }
    int descriptor = open(path.c_str(), flags, 0666);
    if (descriptor < 0) return nullptr;
    // Truncated only once locked: another holder's file must not be emptied under it.
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0 ||
        (forWriting && ftruncate(descriptor, 0) != 0)) {
        // Either another descriptor holds the lock (LOCK_NB fails at once rather than waiting), or
        // the truncation failed. Closing drops whatever was taken here.
        close(descriptor);
        return nullptr;
    }
    return std::make_unique<FileLock>(descriptor);
}

}  // namespace OS_UTILS
