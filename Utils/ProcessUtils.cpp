/*
 * Covers facts about the own process, read from /proc and system calls, and actions on other
 * processes. Searches and kills run pgrep or pkill through RunProgram, which spawns the program
 * with its standard output on a pipe, collects all of it, waits for the exit and hands back the
 * status. ParseIds turns that output into ids. KillProcessTree walks the tree breadth-first
 * through GetChildProcessIds. StartDetachedProcess forks twice and learns whether exec failed
 * through a close-on-exec pipe. The one shared state is the executable-path buffer, filled by the
 * first GetExecutablePath call.
 */
#include "Utils/ProcessUtils.h"

#include "Utils/FileUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace OS_UTILS {
namespace {

// readlink truncates silently, so at most 1023 characters of a path are kept.
char g_executablePath[1024];
// This is set even when readlink fails, so a failed first read gives the empty path for the rest
// of the run.
bool g_executablePathRead = false;

struct ProgramResult {
    bool started = false;
    int status = 0;  // as waitpid reports it
    std::string output;
};

// Runs the program found on PATH with its standard output on a pipe, reads all of it and
// waits for the program to end.
ProgramResult RunProgram(const std::vector<std::string>& argv)
{
    ProgramResult result;
    int pipeFds[2];
    // Close-on-exec makes the program keep only the dup2 copy as its standard output. Once it
    // exits, no write end is left open and the read loop sees end of file.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t pid = 0;
    std::vector<char*> pointers = ExecPointers(argv);
    // posix_spawnp searches PATH for argv[0] and reports failure through its return value, not
    // errno. On failure, started stays false.
    int spawned = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its own write end before reading, otherwise read would never return 0.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return result;
    }
    result.started = true;
    char buffer[4096];
    // An interrupted read is retried. Any other read error ends the reading, but the program is
    // still waited for.
    for (ssize_t count; (count = read(pipeFds[0], buffer, sizeof(buffer))) != 0;) {
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) break;
        result.output.append(buffer, static_cast<size_t>(count));
    }
    close(pipeFds[0]);
    pid_t waited;
    // Interrupted waits are retried. Any other failure throws: KillProcessByName and FindProcessId
    // catch it, GetChildProcessIds passes it on.
    while ((waited = waitpid(pid, &result.status, 0)) < 0 && errno == EINTR) {
    }
    if (waited != pid) throw std::runtime_error("wait error");
    return result;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links. Requiring a regular file rejects folders, which pass X_OK
    // because they can be searched.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool ExitedWithZero(const ProgramResult& result)
{
    // A program that was never started or that ended by a signal counts as failure, as does pgrep
    // or pkill exiting with 1 for no match.
    return result.started && WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0;
}

std::vector<unsigned> ParseIds(const std::string& text)
{
    std::vector<unsigned> ids;
    std::istringstream in(text);
    // Ids are read from whitespace-separated text, and reading stops at the first token that is
    // not a number.
    for (unsigned id; in >> id;) ids.push_back(id);
    return ids;
}

}  // namespace

std::vector<char*> ExecPointers(const std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    // The extra slot holds the closing null pointer.
    pointers.reserve(texts.size() + 1);
    for (const std::string& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));  // exec never writes through them
    pointers.push_back(nullptr);
    return pointers;
}

int GetProcessId()
{
    return getpid();
}

const char* GetExecutablePath(bool full)
{
    if (!g_executablePathRead) {
        ssize_t length = readlink("/proc/self/exe", g_executablePath, sizeof(g_executablePath) - 1);
        // readlink writes no terminator and returns -1 on failure. The -1 in the size bound leaves
        // room for the terminator, and a failure yields the empty string.
        g_executablePath[length > 0 ? length : 0] = '\0';
        g_executablePathRead = true;
    }
    if (full) return g_executablePath;
    // The short form points into the same buffer, so its lifetime is that of the process.
    const char* slash = strrchr(g_executablePath, '/');
    return slash ? slash + 1 : g_executablePath;
}

std::string GetExecutableName()
{
    return GetExecutablePath(false);
}

std::string GetCommandLine()
{
    FILE* file = fopen("/proc/self/cmdline", "rb");
    if (!file) return {};
    char buffer[4096];
    // At most 4095 bytes are read, so a longer command line is cut and position count is always
    // free for the terminator.
    size_t count = fread(buffer, 1, sizeof(buffer) - 1, file);
    fclose(file);
    if (count == 0) return {};
    // /proc separates arguments with NUL bytes and ends with one. Stopping before the last byte
    // leaves that final NUL, so "prog\0-v\0" becomes "prog -v".
    for (size_t i = 0; i + 1 < count; ++i) {
        if (buffer[i] == '\0') buffer[i] = ' ';
    }
    buffer[count] = '\0';
    return buffer;
}

std::string GetCurrentDir()
{
    char buffer[4096];
    // When getcwd fails, for example on a path longer than the buffer, the result is empty.
    return getcwd(buffer, sizeof(buffer)) ? buffer : "";
}

long GetThreadId()
{
    // This is the kernel's thread id, not pthread_self. For the main thread it equals the process
    // id.
    return syscall(SYS_gettid);
}

bool IsProcessAlive(int processId)
{
    // Signal 0 only checks delivery. A live process owned by another user fails with EPERM and so
    // reports false.
    return kill(processId, 0) == 0;
}

bool KillProcessByName(const std::string& name)
{
    try {
        // With -x, the whole process name must match. The "--" lets a name starting with "-" be
        // read as the pattern.
        return ExitedWithZero(RunProgram({"pkill", "-x", "--", name}));
    } catch (const std::runtime_error&) {
        return false;
    }
}

unsigned FindProcessId(const std::string& name, bool skipOwn)
{
    ProgramResult result;
    try {
        // Without -x, pgrep matches the name as a pattern anywhere in a process name.
        result = RunProgram({"pgrep", "--", name});
    } catch (const std::runtime_error&) {
        return 0;
    }
    // pgrep lists one id a line; the caller's own id may come anywhere in the list.
    const unsigned own = static_cast<unsigned>(getpid());
    for (unsigned id : ParseIds(result.output)) {
        if (!skipOwn || id != own) return id;
    }
    return 0;
}

std::vector<unsigned> GetChildProcessIds(unsigned parent)
{
    // pgrep exits non-zero when there are no children, which gives the empty list.
    ProgramResult result = RunProgram({"pgrep", "-P", std::to_string(parent)});
    return ExitedWithZero(result) ? ParseIds(result.output) : std::vector<unsigned>();
}

bool KillProcessTree(int processId)
{
    // The set both skips ids already seen and bounds the walk. The deque holds the ids whose
    // children are still to be listed.
    std::set<unsigned> collected{static_cast<unsigned>(processId)};
    std::deque<unsigned> pending{static_cast<unsigned>(processId)};
    while (!pending.empty()) {
        unsigned id = pending.front();
        pending.pop_front();
        for (unsigned child : GetChildProcessIds(id)) {
            if (collected.insert(child).second) pending.push_back(child);
        }
    }
    bool allKilled = true;
    for (unsigned id : collected)  // ascending
        allKilled = kill(static_cast<pid_t>(id), SIGTERM) == 0 && allKilled;
    return allKilled;
}

std::string FindProgramOnPath(const std::string& name)
{
    if (name.empty()) return {};
    // A name containing "/" is not searched, so a relative name such as "./x" is resolved from the
    // current folder.
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    // The <= lets a trailing ":" produce a final empty folder. For example, "/bin:" tries
    // "/bin/name" and then "./name".
    for (size_t begin = 0; begin <= folders.size();) {
        size_t end = folders.find(':', begin);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(begin, end - begin);
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
        begin = end + 1;
    }
    return {};
}

bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    if (!IsFile(program)) return false;
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers = ExecPointers(argv);

    // The write end closes on a successful exec; an exec failure sends its errno instead.
    int failurePipe[2];
    // The write end closes on exec in the program and on exit in the middle process.
    if (pipe2(failurePipe, O_CLOEXEC) != 0) return false;
    pid_t middle = fork();
    if (middle < 0) {
        close(failurePipe[0]);
        close(failurePipe[1]);
        return false;
    }
    if (middle == 0) {
        // The middle process ends at once, so the program is adopted and reaped by init
        // instead of lingering as our zombie.
        close(failurePipe[0]);
        // A new session detaches the program from the caller's terminal and process group, so
        // signals sent to that group do not reach it.
        setsid();
        pid_t grandchild = fork();
        if (grandchild == 0) {
            // execve searches no PATH, so program must be a path. It was already checked with
            // IsFile.
            execve(program.c_str(), pointers.data(), environ);
            int error = errno;
            WriteAll(failurePipe[1], &error, sizeof(error));
            // _exit skips the atexit handlers and the stdio buffers copied from the caller.
            _exit(127);
        }
        if (grandchild < 0) {
            int error = errno;
            WriteAll(failurePipe[1], &error, sizeof(error));
        }
        // The middle process exits with 0 even when the second fork failed. The outcome travels
        // through the pipe.
        _exit(0);
    }
    close(failurePipe[1]);
    int status = 0;
    // Reaping the middle process keeps it from staying a zombie. Its status is not used.
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t count;
    // This blocks until the program's exec closes the last write end, giving 0 bytes, or until an
    // errno arrives. For example, exec failing with ENOENT gives sizeof(int) bytes and a false
    // result.
    while ((count = read(failurePipe[0], &error, sizeof(error))) < 0 && errno == EINTR) {
    }
    close(failurePipe[0]);
    return count == 0;
}

}  // namespace OS_UTILS
