/*
 * Wraps POSIX calls for paths, files and descriptors. It finds the running program through
 * /proc/self/exe and dladdr, tests and creates folders, and lists, copies and moves files. Files
 * are written either whole through a temporary file (WriteFileWhole) or under a fresh name
 * (CreateNewFile). No function keeps state between calls; WriteFileWhole builds on WriteAll, and
 * MakeDirectories builds on SplitString.
 */
#include "Utils/FileUtils.h"

#include "Utils/StringUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace OS_UTILS {
namespace {

std::string ReadExecutableLink()
{
    char buffer[4096] = {};
    // readlink writes no terminating NUL, so the returned length decides the text; -1 or 0 give
    // the empty text.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

}  // namespace

std::string GetExecutableDir()
{
    std::string path = ReadExecutableLink();
    size_t slash = path.rfind('/');
    // The "/" is kept: "/usr/bin/tool" gives "/usr/bin/".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string GetProgramFileName()
{
    std::string path = ReadExecutableLink();
    // Without a "/", rfind gives npos and npos + 1 wraps to 0, so the whole text comes back, the
    // empty one included.
    return path.substr(path.rfind('/') + 1);
}

std::string GetModuleDir()
{
    Dl_info info;
    // dladdr on this very function's address names the shared object or executable this code was
    // loaded from, which need not be the main program.
    if (!dladdr(reinterpret_cast<void*>(&GetModuleDir), &info) || !info.dli_fname) return {};
    std::string name = info.dli_fname;
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(0, slash + 1);
}

bool IsDirectory(const std::string& path)
{
    struct stat info;
    // The empty path is refused before stat. stat follows links, so a link to a folder counts as a
    // folder.
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool MakeDirectory(const std::string& path)
{
    return mkdir(path.c_str(), 0770) == 0 || errno == EEXIST;
}

bool MakeDirectories(std::string& path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    std::vector<std::string> parts;
    SplitString(path, "/", parts);
    path.clear();
    for (const std::string& part : parts) {
        path += part;
        path += '/';
        // Parents are made first, so each mkdir finds its parent in place; mode 0777 is still
        // narrowed by the umask.
        mkdir(path.c_str(), 0777);
    }
    // Judged by the outcome: a step that failed for any reason but an existing entry leaves
    // the path missing, and an existing file where a folder belongs is no success either.
    return IsDirectory(path);
}

bool MovePath(const std::string& source, const std::string& target, bool folder)
{
    // The kind is checked first, so a folder is never renamed when a file was asked for, or the
    // reverse. rename fails with EXDEV across file systems.
    if (folder ? !IsDirectory(source) : !IsFile(source)) return false;
    return rename(source.c_str(), target.c_str()) == 0;
}

bool IsProcessRunning(const std::string& processId)
{
    // For "1234" the test is whether "/proc/1234" is a directory, which Linux keeps for each live
    // process.
    return IsDirectory("/proc/" + processId);
}

uint64_t GetFreeDiskSpaceMB()
{
    struct statvfs info;
    if (statvfs("/", &info) != 0) return 0;
    // Blocks available to unprivileged users times block size, in whole mebibytes, computed in 64
    // bits. For example, 1,000,000 blocks of 4096 bytes give 3906.
    return static_cast<uint64_t>(info.f_bsize) * info.f_bavail / 1048576u;
}

FILE* OpenFileW(const std::wstring& path, const std::wstring& mode)
{
    char narrowPath[260];
    char narrowMode[10];
    size_t pathLength = wcstombs(narrowPath, path.c_str(), sizeof(narrowPath));
    size_t modeLength = wcstombs(narrowMode, mode.c_str(), sizeof(narrowMode));
    // (size_t)-1 on a character the locale cannot encode also fails this test.
    if (pathLength >= sizeof(narrowPath) || modeLength >= sizeof(narrowMode)) return nullptr;
    return fopen(narrowPath, narrowMode);
}

int64_t GetModificationTime(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_mtime) : 0;
}

std::vector<std::pair<std::string, std::string>> ListFiles(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> files;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return files;
    // stat follows links, so a link to a regular file is listed too. "." and ".." are folders and
    // drop out.
    while (dirent* entry = readdir(dir)) {
        std::string fullPath = folder + "/" + entry->d_name;
        struct stat info;
        if (stat(fullPath.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            files.emplace_back(entry->d_name, fullPath);
    }
    closedir(dir);
    return files;
}

bool CopyFile(const std::string& source, const std::string& target)
{
    FILE* in = fopen(source.c_str(), "rb");
    if (!in) return false;
    FILE* out = fopen(target.c_str(), "wb");
    if (!out) {
        fclose(in);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    size_t count;
    // A short write ends the loop at once. A read of 0 ends it at end of file or on error, and
    // ferror then tells the two apart.
    while (ok && (count = fread(buffer, 1, sizeof(buffer), in)) > 0)
        ok = fwrite(buffer, 1, count, out) == count;
    ok = ok && !ferror(in);
    fclose(in);
    // fclose flushes buffered output, so its result counts too. It runs even when ok is already
    // false, so the stream is never left open.
    ok = fclose(out) == 0 && ok;
    return ok;
}

bool WriteFileWhole(const std::string& path, std::string_view bytes, mode_t newFileMode)
{
    struct stat target {};
    const bool exists = stat(path.c_str(), &target) == 0;
    // A rename over a device node, a pipe or a folder would take it away (as root, even
    // /dev/zero): only a regular file is ever replaced.
    if (exists && !S_ISREG(target.st_mode)) {
        errno = S_ISDIR(target.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // The temporary file sits beside the target so the later rename stays within one file system
    // and replaces the target atomically. mkostemp swaps the six X for a unique suffix and creates
    // the file exclusively.
    std::string temporary = path + ".XXXXXX";
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) return false;
    // The program must be able to read back what it wrote.
    const mode_t mode = (exists ? target.st_mode & 07777 : newFileMode) | S_IRUSR | S_IWUSR;
    // errno is cleared so that a step failing without setting it, such as a zero-byte write in
    // WriteAll, reports EIO rather than a stale code.
    errno = 0;
    bool ok = fchmod(descriptor, mode) == 0 && WriteAll(descriptor, bytes.data(), bytes.size()) &&
              fsync(descriptor) == 0;
    int error = ok ? 0 : (errno != 0 ? errno : EIO);
    // A failed close can report a lost write, so it counts only when every earlier step succeeded;
    // an earlier error keeps priority.
    if (close(descriptor) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        // unlink may change errno, so the saved error is restored last.
        errno = error;
    }
    return ok;
}

FILE* CreateNewFile(std::string& path)
{
    constexpr int kMaxNumber = 9999;
    const size_t nameStart = path.rfind('/') + 1;  // 0 without a folder
    size_t dot = path.rfind('.');
    // A dot in a folder name or a leading dot is no extension. "dir.d/log" gives "dir.d/log_1",
    // ".profile" gives ".profile_1", and "out/run.txt" gives "out/run_1.txt".
    if (dot == std::string::npos || dot <= nameStart) dot = path.size();
    const std::string stem = path.substr(0, dot);
    const std::string extension = path.substr(dot);
    for (int number = 0; number <= kMaxNumber; ++number) {
        std::string candidate =
            number == 0 ? path : stem + "_" + std::to_string(number) + extension;
        // "x": O_EXCL, which also refuses a name that is a link, even a dangling one.
        if (FILE* file = fopen(candidate.c_str(), "wx")) {
            path = std::move(candidate);
            return file;
        }
        // Any error but an existing name (permissions, a missing folder) would repeat for every
        // number, so the search stops with errno kept.
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

int CloseDescriptor(int descriptor)
{
    return close(descriptor);
}

bool WriteAll(int descriptor, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(descriptor, bytes, size);
        // A signal arrived before anything was written, so the same write is repeated.
        if (written < 0 && errno == EINTR) continue;
        // A zero return would loop forever, so it counts as failure.
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void SetCloseOnExec(int descriptor)
{
    int flags = fcntl(descriptor, F_GETFD);
    // Read-modify-write keeps the other descriptor flags; a failed F_GETFD leaves the descriptor
    // untouched.
    if (flags != -1) fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
}

void ClearCloseOnExec(int descriptor)
{
    int flags = fcntl(descriptor, F_GETFD);
    if (flags != -1) fcntl(descriptor, F_SETFD, flags & ~FD_CLOEXEC);
}

int ShutdownSocket(int descriptor)
{
    // SHUT_RDWR ends both directions for every holder of the socket, whereas close only drops this
    // descriptor.
    return shutdown(descriptor, SHUT_RDWR);
}

int GetLastErrno()
{
    return errno;
}

}  // namespace OS_UTILS
