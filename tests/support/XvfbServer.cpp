/*
 * Runs Xvfb for the tests. The constructor calls Start up to three times; each call spawns Xvfb
 * with a pipe's write end as its -displayfd and reads the display number from the read end. A
 * failed attempt is stopped before the next. Once a number arrives, DISPLAY is set through
 * ScopedEnv and a keeper connection is opened. Teardown goes the other way: the keeper is closed,
 * env_ is released, then Stop ends the server.
 */
#include "tests/support/XvfbServer.h"

#include "Utils/ProcessUtils.h"

#include <X11/Xlib.h>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace test {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kStopLimit = std::chrono::seconds(10);
constexpr int kStartAttempts = 3;

// The display number line Xvfb writes once it accepts connections; empty on time-out or when
// the server ended first (then *ended is set).
std::string ReadDisplayNumber(int fd, bool* ended)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return "";
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) continue;
        char buffer[32];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // Zero means every write end is closed; since the parent closed its copy, Xvfb has ended
        // before writing a full line. A read error is taken the same way.
        if (n <= 0) {
            *ended = true;
            return "";
        }
        text.append(buffer, size_t(n));
    }
    return text.substr(0, text.find('\n'));
}

}  // namespace

XvfbServer::XvfbServer()
{
    // Under load a starting server can fail to compile its keyboard map and end at once: such
    // a start is tried again.
    bool ended = true;
    // Retries only while the last attempt ended at start-up; a time-out leaves ended false and
    // stops the loop. For example, if attempt 1 ends early, attempt 2 runs; if attempt 2 then
    // times out, the loop stops with display_ empty.
    for (int attempt = 0; attempt < kStartAttempts && ended && display_.empty(); ++attempt) {
        ended = false;
        const std::string number = Start(&ended);
        if (!number.empty())
            display_ = ":" + number;
        else
            Stop();
    }
    if (display_.empty()) return;
    env_ = std::make_unique<ScopedEnv>("DISPLAY", display_.c_str());
    keeper_ = XOpenDisplay(display_.c_str());
}

std::string XvfbServer::Start(bool* ended)
{
    // The write end stays open in the child under its own number, which Xvfb is told.
    int fds[2];
    if (pipe(fds) != 0) return "";
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::vector<std::string> argv = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                           "-screen",   "0",          "1280x1024x24",
                                           "-nolisten", "tcp"};
    std::vector<char*> pointers = OS_UTILS::ExecPointers(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, pointers.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed so that read returns 0 once Xvfb exits; otherwise
    // ReadDisplayNumber would wait out the full 30 s.
    close(fds[1]);
    const std::string number = pid_ > 0 ? ReadDisplayNumber(fds[0], ended) : "";
    close(fds[0]);
    return number;
}

XvfbServer::~XvfbServer()
{
    if (keeper_) XCloseDisplay(keeper_);
    env_.reset();
    Stop();
}

void XvfbServer::Stop()
{
    if (pid_ <= 0) return;
    // Clearing pid_ first makes a second Stop do nothing. SIGTERM gets 10 s, checked every 10 ms,
    // before SIGKILL and a blocking wait.
    const pid_t pid = std::exchange(pid_, -1);
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void XvfbEnvironment::SetUp()
{
    server_ = std::make_unique<XvfbServer>();
    // A failed start is reported, but the tests still run.
    if (server_->Display().empty()) ADD_FAILURE() << "Xvfb did not start";
}

}  // namespace test
