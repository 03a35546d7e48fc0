#pragma once
// File-system operations and thin descriptor wrappers. Paths are byte strings with "/" as
// the separator; failures come back as false, the empty text or 0 with errno left set.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace OS_UTILS {

// The running program's folder with its trailing "/"; empty when unknown.
std::string GetExecutableDir();
// The running program's file name.
std::string GetProgramFileName();
// The folder (with its "/") of the module that contains this code.
std::string GetModuleDir();

bool IsDirectory(const std::string& path);
// True for every existing entry that is not a directory (files, devices, pipes, sockets).
bool IsFile(const std::string& path);

// One level, mode 0770; true when created or when the path already exists.
bool MakeDirectory(const std::string& path);
// Every folder along the path (mode 0777; "\" counts as "/"). Rewrites path as the walked
// path with a trailing "/". True only when the whole path is a directory at the end.
bool MakeDirectories(std::string& path);

// Renames source to target when source is a folder (folder set) or a file (folder clear).
bool MovePath(const std::string& source, const std::string& target, bool folder);
bool IsProcessRunning(const std::string& processId);
uint64_t GetFreeDiskSpaceMB();
// Converts with the current locale into buffers of 260 and 10 bytes; null when either does
// not fit.
FILE* OpenFileW(const std::wstring& path, const std::wstring& mode);
int64_t GetModificationTime(const std::string& path);
// {entry name, full path} of each regular file of the folder, in the system's order.
std::vector<std::pair<std::string, std::string>> ListFiles(const std::string& folder);
// Copies every byte; false when either file cannot be opened or a write fails.
bool CopyFile(const std::string& source, const std::string& target);
// Replaces the file whole or not at all: the bytes go to a temporary file in the target's
// folder, which is synced and then renamed over the target, taking its permission bits (a new
// file gets newFileMode, by default private to the user), always with read and write for the
// owner. On failure the target stays as it was, no temporary file is left behind, and errno
// tells the step that failed. A path that leads to anything but a regular file is never
// replaced: false with EISDIR for a folder, EINVAL for a device, a pipe or a socket.
bool WriteFileWhole(const std::string& path, std::string_view bytes, mode_t newFileMode = 0600);
// Creates a file that did not exist and opens it for writing: path itself when the name is free,
// else the first free "<stem>_<n><extension>" (n from 1). Rewrites path as the name taken. An
// existing file or link is never opened; null, with errno set, when no name could be created.
FILE* CreateNewFile(std::string& path);

int CloseDescriptor(int descriptor);
// Writes every byte, retrying after interruptions; false when a write fails. Only
// async-signal-safe calls, so crash handlers and forked children may use it.
bool WriteAll(int descriptor, const void* data, size_t size);
void SetCloseOnExec(int descriptor);
void ClearCloseOnExec(int descriptor);
int ShutdownSocket(int descriptor);
int GetLastErrno();

}  // namespace OS_UTILS
