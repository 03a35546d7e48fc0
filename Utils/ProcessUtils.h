#pragma once
// The own process and other processes. Other programs are always started from an argument
// vector, never through a shell.
#include <string>
#include <vector>

namespace OS_UTILS {

// The null-terminated pointer array that exec and posix_spawn take for an argument vector or an
// environment; it points into texts, which must outlive it.
std::vector<char*> ExecPointers(const std::vector<std::string>& texts);

int GetProcessId();
// The target of /proc/self/exe, read once into a process-wide buffer (full: the whole path,
// else its file name). Not locked: first used from one thread (the crash handler primes it).
const char* GetExecutablePath(bool full);
std::string GetExecutableName();
// The own command line with its arguments separated by blanks.
std::string GetCommandLine();
std::string GetCurrentDir();
long GetThreadId();
bool IsProcessAlive(int processId);

// Ends every process named exactly name (pkill -x); true when pkill reports a match.
bool KillProcessByName(const std::string& name);
// The first process id that pgrep finds for the pattern, skipping the caller's own when
// asked; 0 when there is none or pgrep cannot be started.
unsigned FindProcessId(const std::string& name, bool skipOwn);
// The direct children of parent (pgrep -P). Throws std::runtime_error("wait error") when
// waiting for pgrep fails.
std::vector<unsigned> GetChildProcessIds(unsigned parent);
// SIGTERM to the process and all its descendants; true when every kill succeeded.
bool KillProcessTree(int processId);
// The executable file that exec would run for name: a name holding "/" as it is (when it is an
// executable file), otherwise the first executable file "<folder>/name" of the folders in
// PATH (an empty folder is the current one; without PATH, "/usr/local/bin:/usr/bin:/bin").
// Empty when there is none. Done in the parent, so that a child between fork and exec only
// calls async-signal-safe functions.
std::string FindProgramOnPath(const std::string& name);
// Starts the program with the arguments and this process's environment without waiting for
// it; false when the path is no file or the program cannot be started.
bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace OS_UTILS
