/*
 * Forks a child that opens the X display, takes the CLIPBOARD selection with a 1×1 window, and
 * tells the parent through a pipe once the ownership has reached the server. In IncrStall mode the
 * child answers the first selection request with an INCR property and then reads events forever
 * without sending data; in any other mode it just sleeps in pause(). The constructor waits up to
 * 20 seconds for the ready byte and sets ready_ only if it arrives. The destructor kills the child
 * with SIGKILL and reaps it.
 */
#include "tests/support/FakeClipboardOwner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <chrono>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace test {
namespace {

// Answers the first request with INCR, then only reads what arrives.
[[noreturn]] void StallAfterIncr(Display* display)
{
    bool answered = false;
    while (true) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != SelectionRequest || answered) continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        // The INCR property holds one 32-bit item whose value is the announced total size, 1 MiB.
        // No chunk ever follows.
        const long size = 1 << 20;
        XChangeProperty(display, request.requestor, request.property,
                        XInternAtom(display, "INCR", False), 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        XEvent answer{};
        answer.xselection.type = SelectionNotify;
        answer.xselection.requestor = request.requestor;
        answer.xselection.selection = request.selection;
        answer.xselection.target = request.target;
        answer.xselection.property = request.property;
        answer.xselection.time = request.time;
        XSendEvent(display, request.requestor, False, 0, &answer);
        XFlush(display);
        answered = true;
    }
}

[[noreturn]] void RunOwner(FakeClipboardOwner::Mode mode, int ready)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) _exit(1);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), window, CurrentTime);
    // XSync makes sure the server has processed the ownership change before the ready byte is
    // written.
    XSync(display, False);
    const char byte = 1;
    if (write(ready, &byte, 1) != 1) _exit(1);
    close(ready);
    if (mode == FakeClipboardOwner::Mode::IncrStall) StallAfterIncr(display);
    while (true) pause();
}

}  // namespace

FakeClipboardOwner::FakeClipboardOwner(Mode mode)
{
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        RunOwner(mode, fds[1]);
    }
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char byte = 0;
    // ready_ stays false if the fork failed, the child exited early (read returns 0) or 20 seconds
    // pass without the byte.
    ready_ = pid_ > 0 && poll(&p, 1, 20000) == 1 && read(fds[0], &byte, 1) == 1;
    close(fds[0]);
}

FakeClipboardOwner::~FakeClipboardOwner()
{
    // A failed pipe or fork leaves pid_ at or below zero, so there is no child to kill.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
}

}  // namespace test
