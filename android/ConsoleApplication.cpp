#include "android/ConsoleApplication.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Utils/ProcessUtils.h"

extern char** environ;

std::unique_ptr<Android::IAsyncStream> (*CreateAsyncStream)() = CreateConsoleApplication;

std::unique_ptr<Android::IAsyncStream> CreateConsoleApplication()
{
    return std::make_unique<ConsoleApplication>();
}

namespace {

std::vector<std::string> BuildEnvironment(const std::map<std::string, std::string>& assignments)
{
    std::vector<std::string> env;
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* eq = std::strchr(*entry, '=');
        std::string key =
            eq ? std::string(*entry, static_cast<size_t>(eq - *entry)) : std::string(*entry);
        if (!assignments.count(key)) env.emplace_back(*entry);
    }
    for (const auto& [key, value] : assignments) env.push_back(key + "=" + value);
    return env;
}

bool SetNonBlocking(int fd)
{
    int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// A child that ended closes its input pipe: the write must fail with EPIPE instead of
// killing the program with SIGPIPE.
ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t size)
{
    sigset_t pipeSet, oldSet, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigpending(&pending);
    bool wasPending = sigismember(&pending, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
    ssize_t n;
    do {
        n = ::write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EPIPE && !wasPending) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
    return n;
}

[[noreturn]] void RunChild(int stdinFd, int stdoutFd, const char* program, char* const* argv,
                           char* const* envp)
{
    if (::dup2(stdinFd, STDIN_FILENO) < 0 || ::dup2(stdoutFd, STDOUT_FILENO) < 0 ||
        ::dup2(stdoutFd, STDERR_FILENO) < 0)
        _exit(127);
    // Every pipe end is O_CLOEXEC already; this also drops descriptors that other parts of
    // the program opened without it, in one call instead of one per possible number.
    ::close_range(3, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(program, argv, envp);
    _exit(127);  // what a shell reports for a command it cannot run
}

// Children of dropped streams that had not ended yet. Never destroyed, so that streams dropped
// by other static destructors still find it.
std::mutex g_droppedLock;
std::vector<pid_t>& DroppedChildren()
{
    static auto* pids = new std::vector<pid_t>;
    return *pids;
}

// True once the child is gone: reaped now, or reaped elsewhere.
bool ReapWithoutWaiting(pid_t pid)
{
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    return r != 0;
}

}  // namespace

void ConsoleApplication::ReapDropped()
{
    std::lock_guard<std::mutex> lock(g_droppedLock);
    auto& pids = DroppedChildren();
    pids.erase(std::remove_if(pids.begin(), pids.end(), ReapWithoutWaiting), pids.end());
}

ConsoleApplication::ConsoleApplication() : readBuffer_(kReadChunkBytes, 0) {}

ConsoleApplication::~ConsoleApplication()
{
    output_.Reset();
    input_.Reset();
    // The child is never signalled: without its pipes it sees the end of its input and a
    // broken output, and ends on its own; a later reap collects it.
    if (!running_ || !IsRunning(false)) return;
    std::lock_guard<std::mutex> lock(g_droppedLock);
    DroppedChildren().push_back(pid_);
}

int ConsoleApplication::Start(const std::vector<std::string>& argv,
                              const std::map<std::string, std::string>& environment)
{
    ReapDropped();
    if (argv.empty() || running_) return kForkFailed;

    // Only the parent's ends are non-blocking: the child's stay blocking so that an output
    // larger than the pipe buffer waits for the reader instead of being refused.
    int out[2], in[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return kPipeFailed;
    UniqueFd outRead(out[0]), outWrite(out[1]);
    if (::pipe2(in, O_CLOEXEC) != 0) return kPipeFailed;
    UniqueFd inRead(in[0]), inWrite(in[1]);
    if (!SetNonBlocking(outRead.Get()) || !SetNonBlocking(inWrite.Get())) return kPipeFailed;

    // A program that is not found keeps its name: exec then fails in the child as it should.
    std::string program = OS_UTILS::FindProgramOnPath(argv[0]);
    if (program.empty()) program = argv[0];
    std::vector<std::string> env = BuildEnvironment(environment);
    std::vector<char*> argPointers = OS_UTILS::ExecPointers(argv);
    std::vector<char*> envPointers = OS_UTILS::ExecPointers(env);

    pid_t pid = ::fork();
    if (pid < 0) return kForkFailed;
    if (pid == 0)
        RunChild(inRead.Get(), outWrite.Get(), program.c_str(), argPointers.data(),
                 envPointers.data());

    pid_ = pid;
    output_ = std::move(outRead);
    input_ = std::move(inWrite);
    running_ = true;
    return kStarted;
}

int ConsoleApplication::Read(std::vector<char>& output)
{
    ReapDropped();
    if (!open_) return -1;
    // Reap before reading: whatever a child wrote before it ended is then already in the
    // pipe, so the reads that follow drain it to the end instead of losing its last words.
    bool alive = IsRunning(false);
    ssize_t n = -1;
    if (output_.Get() >= 0) {
        do {
            n = ::read(output_.Get(), readBuffer_.data(), readBuffer_.size());
        } while (n < 0 && errno == EINTR);
    }
    if (n <= 0) {
        if (alive && n < 0) return -1;  // nothing yet
        open_ = false;
        return alive ? 0 : -1;
    }
    // The vector is free of carriage returns up to cleanBytes_ (the first read scans it all, so
    // the caller's own bytes are cleaned too): rescanning the whole output after every read
    // made a long output cost quadratic time.
    const size_t from = cleanBytes_ <= output.size() ? cleanBytes_ : 0;
    output.insert(output.end(), readBuffer_.begin(), readBuffer_.begin() + n);
    const auto begin = output.begin() + static_cast<std::ptrdiff_t>(from);
    if (std::memchr(&*begin, '\r', output.size() - from))
        output.erase(std::remove(begin, output.end(), '\r'), output.end());
    cleanBytes_ = output.size();
    return static_cast<int>(n);
}

int ConsoleApplication::Write(std::vector<char>& input)
{
    if (!open_ || input_.Get() < 0 || input.empty()) return 0;
    ssize_t n = WriteWithoutSigpipe(input_.Get(), input.data(), input.size());
    if (n <= 0) return 0;
    input.erase(input.begin(), input.begin() + n);
    return static_cast<int>(n);
}

bool ConsoleApplication::IsOpen()
{
    return open_ || IsRunning(false);
}

bool ConsoleApplication::IsRunning(bool wait)
{
    if (!running_) return false;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, wait ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0 || (r > 0 && WIFSTOPPED(status))) return true;
    running_ = false;
    if (r < 0) {  // reaped elsewhere: the status is lost
        exitCode_ = -1;
        return false;
    }
    exitCode_ = WIFSIGNALED(status) ? -1 : WEXITSTATUS(status);
    return false;
}

void ConsoleApplication::Kill()
{
    if (!running_) return;
    ::kill(pid_, SIGKILL);
    IsRunning(true);
}
