#include "android/ConsoleApplication.h"

#include "Utils/ProcessUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

// ---- Children this process started and has not reaped yet, for ending them when the program
// ends. Plain atomic slots, so that a signal handler can read them; 0 is a free slot.

constexpr int kTerminationSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM};
constexpr size_t kMaxTrackedChildren = 256;
std::atomic<pid_t> g_children[kMaxTrackedChildren];
static_assert(std::atomic<pid_t>::is_always_lock_free, "read by a signal handler");

void TrackChild(pid_t pid)
{
    for (std::atomic<pid_t>& slot : g_children) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, pid)) return;
    }
}

void ForgetChild(pid_t pid)
{
    for (std::atomic<pid_t>& slot : g_children) {
        pid_t expected = pid;
        if (slot.compare_exchange_strong(expected, 0)) return;
    }
}

// Blocks the termination signals from before a fork until the child is tracked: a signal in
// between would miss the child, and a child must not run the parent's handler before exec.
class TerminationSignalsBlocked {
public:
    TerminationSignalsBlocked()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int signalNumber : kTerminationSignals) sigaddset(&set, signalNumber);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~TerminationSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    TerminationSignalsBlocked(const TerminationSignalsBlocked&) = delete;
    TerminationSignalsBlocked& operator=(const TerminationSignalsBlocked&) = delete;

private:
    sigset_t old_;
};

void EndChildrenAndTerminate(int signalNumber)
{
    const int savedErrno = errno;
    ConsoleApplication::EndStartedChildren();
    // Ends the program as the signal would have: it is delivered again once the handler
    // returns, now with its default action.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
    ::raise(signalNumber);
    errno = savedErrno;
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
    // The parent's handler would end the parent's children: the defaults come back before the
    // signals are unblocked (exec would restore them only later).
    for (int signalNumber : kTerminationSignals) {
        struct sigaction current {};
        if (::sigaction(signalNumber, nullptr, &current) == 0 &&
            current.sa_handler == EndChildrenAndTerminate)
            ::signal(signalNumber, SIG_DFL);
    }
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
    if (r != 0) ForgetChild(pid);
    return r != 0;
}

}  // namespace

void ConsoleApplication::ReapDropped()
{
    std::lock_guard<std::mutex> lock(g_droppedLock);
    auto& pids = DroppedChildren();
    pids.erase(std::remove_if(pids.begin(), pids.end(), ReapWithoutWaiting), pids.end());
}

void ConsoleApplication::EndStartedChildren()
{
    for (std::atomic<pid_t>& slot : g_children) {
        const pid_t pid = slot.load();
        if (pid > 0) ::kill(pid, SIGKILL);
    }
    // A killed child ends at once unless the kernel holds it; that wait is bounded.
    constexpr int kReapRounds = 400;
    const timespec pause{0, 5'000'000};
    for (int round = 0; round < kReapRounds; ++round) {
        bool left = false;
        for (std::atomic<pid_t>& slot : g_children) {
            const pid_t pid = slot.load();
            if (pid > 0 && !ReapWithoutWaiting(pid)) left = true;
        }
        if (!left) return;
        ::nanosleep(&pause, nullptr);
    }
}

void ConsoleApplication::EndChildrenOnTerminationSignals()
{
    for (int signalNumber : kTerminationSignals) {
        struct sigaction current {};
        // A signal the program was started to ignore (nohup) stays ignored.
        if (::sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = EndChildrenAndTerminate;
        sigemptyset(&action.sa_mask);
        for (int other : kTerminationSignals) sigaddset(&action.sa_mask, other);
        ::sigaction(signalNumber, &action, nullptr);
    }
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

    TerminationSignalsBlocked blocked;
    pid_t pid = ::fork();
    if (pid < 0) return kForkFailed;
    if (pid == 0)
        RunChild(inRead.Get(), outWrite.Get(), program.c_str(), argPointers.data(),
                 envPointers.data());
    TrackChild(pid);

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
    ForgetChild(pid_);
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
