#include "Utils/CrashHandler.h"

#include "Utils/CrashCallbacks.h"
#include "Utils/Environment.h"
#include "Utils/FileUtils.h"
#include "Utils/ProcessUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGILL, SIGFPE, SIGSTKFLT};
constexpr int kFatalSignalCount = sizeof(kFatalSignals) / sizeof(kFatalSignals[0]);
constexpr int kMaxFrames = 100;
// The handler and the signal delivery account for the first frames of the stack.
constexpr int kSkippedFrames = 7;

struct sigaction g_savedActions[kFatalSignalCount];
char g_crashFilePath[1024];
char g_addr2linePath[1024];
std::atomic_flag g_reported = ATOMIC_FLAG_INIT;  // lock-free, so safe in a handler
using StackTextFn = const char* (*)(int);
StackTextFn g_stackText = nullptr;

std::function<void()> g_interruptCallback;

void WriteText(int fd, const char* text)
{
    OS_UTILS::WriteAll(fd, text, strlen(text));
}

// "0x" and the address in hexadecimal, without stdio.
void FormatAddress(const void* address, char (&out)[2 + 2 * sizeof(void*) + 1])
{
    uintptr_t value = reinterpret_cast<uintptr_t>(address);
    char digits[2 * sizeof(void*)];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value);
    int pos = 0;
    out[pos++] = '0';
    out[pos++] = 'x';
    while (count) out[pos++] = digits[--count];
    out[pos] = '\0';
}

// The first file named "addr2line" on PATH, looked up ahead of any crash.
void FindAddr2line()
{
    g_addr2linePath[0] = '\0';
    const char* path = getenv("PATH");
    std::string folders = path && *path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string candidate = folders.substr(start, end - start);
        candidate += candidate.empty() ? "addr2line" : "/addr2line";
        if (candidate.size() < sizeof(g_addr2linePath) && access(candidate.c_str(), X_OK) == 0) {
            memcpy(g_addr2linePath, candidate.c_str(), candidate.size() + 1);
            return;
        }
        start = end + 1;
    }
}

// Runs addr2line for one address with its output on our standard output (the report).
void WriteSourceLocation(const void* address)
{
    const char* executable = OS_UTILS::GetExecutablePath(true);
    if (!g_addr2linePath[0] || !executable[0]) return;
    char hex[2 + 2 * sizeof(void*) + 1];
    FormatAddress(address, hex);
    char* argv[] = {const_cast<char*>("addr2line"), const_cast<char*>("-e"),
                    const_cast<char*>(executable), hex, nullptr};
    pid_t child = fork();
    if (child == 0) {
        execve(g_addr2linePath, argv, environ);
        _exit(127);
    }
    if (child > 0) {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

void WriteFrame(void* frame)
{
    WriteText(STDOUT_FILENO, ">> ");
    // backtrace_symbols_fd needs no heap; its line comes back through a pipe so that it
    // can be laid out like the other frames.
    int pipeFds[2];
    char text[1024];
    ssize_t length = -1;
    if (pipe(pipeFds) == 0) {
        backtrace_symbols_fd(&frame, 1, pipeFds[1]);
        close(pipeFds[1]);
        length = read(pipeFds[0], text, sizeof(text) - 1);
        close(pipeFds[0]);
    }
    if (length > 0) {
        text[length] = '\0';
        if (char* newline = strchr(text, '\n')) *newline = '\0';
        PrintCrashFrame(text, STDOUT_FILENO);
    } else {
        WriteText(STDOUT_FILENO, "\n");
    }
    if (frame) WriteSourceLocation(frame);
}

void WriteCrashReport()
{
    // Truncated, so that no bytes of an older, longer report stay behind.
    int fd = open(g_crashFilePath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        if (fd > STDERR_FILENO) close(fd);
    }
    WriteText(STDOUT_FILENO, "C++ crash stack: \n");
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    if (count <= 6) return;
    for (int i = kSkippedFrames; i < count; ++i) WriteFrame(frames[i]);
    if (g_stackText) {
        WriteText(STDOUT_FILENO, "\nQML stack:\n");
        if (const char* stack = g_stackText(-1)) WriteText(STDOUT_FILENO, stack);
    }
}

}  // namespace

bool InstallCrashHandler(const std::string& crashFilePath)
{
    std::string path = crashFilePath;
    if (path.empty()) {
        OS_UTILS::MakeDirectory(OS_UTILS::GetUserDataDir() + "Dumps/");
        path = std::string("Dumps/") + OS_UTILS::GetExecutablePath(false);
        OS_UTILS::MakeOutputName(path, true, ".dmp.txt", OS_UTILS::GetDataDir());
    }
    if (void* library = dlopen("libquorvel_qt.so", RTLD_NOW))
        g_stackText = reinterpret_cast<StackTextFn>(dlsym(library, "GetQMLStack"));

    size_t length = std::min(path.size(), sizeof(g_crashFilePath) - 1);
    memcpy(g_crashFilePath, path.data(), length);
    g_crashFilePath[length] = '\0';
    // Everything the handler needs is looked up now: it may not allocate later.
    OS_UTILS::GetExecutablePath(true);
    FindAddr2line();
    void* firstFrame[1];
    backtrace(firstFrame, 1);  // loads the unwinder library ahead of time

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kFatalSignals) sigaddset(&action.sa_mask, signalNumber);
    for (int i = 0; i < kFatalSignalCount; ++i)
        sigaction(kFatalSignals[i], &action, &g_savedActions[i]);
    return true;
}

bool RestoreFatalSignalHandlers()
{
    for (int i = 0; i < kFatalSignalCount; ++i)
        sigaction(kFatalSignals[i], &g_savedActions[i], nullptr);
    return true;
}

void OnFatalSignal(int signalNumber, siginfo_t*, void*)
{
    // A second fatal signal (another thread, or a fault inside the report) returns at once.
    if (g_reported.test_and_set()) return;
    WriteCrashReport();
    CrashCallbacks::RunAll();
    RestoreFatalSignalHandlers();
    raise(signalNumber);
}

void PrintCrashFrame(char* frameText, int fd)
{
    char* module = strrchr(frameText, '/');
    char* open = module ? strchr(module, '(') : nullptr;
    char* plus = open ? strchr(open, '+') : nullptr;
    char* close = plus ? strchr(plus, ')') : nullptr;
    if (!close) {
        WriteText(fd, frameText);
        WriteText(fd, "\n");
        return;
    }
    *open = '\0';
    *plus = '\0';
    *close = '\0';
    const char* function = open + 1;
    WriteText(fd, module);
    WriteText(fd, " : ");
    WriteText(fd, function);
    // Only a mangled C++ name would have demangled; anything else is printed as a C call.
    if (strncmp(function, "_Z", 2) != 0) WriteText(fd, "()");
    WriteText(fd, "+");
    WriteText(fd, plus + 1);
    WriteText(fd, "\n");
}

bool InstallInterruptHandler(const std::function<void()>& callback)
{
    g_interruptCallback = callback;
    struct sigaction action {};
    action.sa_handler = OnInterruptSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    return true;
}

void OnInterruptSignal(int)
{
    if (g_interruptCallback) g_interruptCallback();
}
