/*
 * X helpers for tests. PumpXEvents drains queued events into a handler and sleeps on the
 * connection's socket between drains; MapAndWait maps a window and polls up to 20 s for its
 * MapNotify. XTestWindow opens the display named by DISPLAY, creates a black window, selects its
 * input and maps it, recording any failure in error_ instead of throwing.
 */
#include "tests/support/XTestWindow.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <thread>

namespace test {

bool PumpXEvents(Display* display, const std::function<void(const XEvent&)>& handler,
                 const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            handler(event);
            // done is checked after each event, so the pump stops at the event that satisfies it
            // and leaves later ones queued.
            if (done && done()) return true;
        }
        if (!done || done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        // The poll result is ignored: it only caps each wait at 5 ms before the queue and the
        // deadline are checked again.
        poll(&connection, 1, 5);
    }
}

bool MapAndWait(Display* display, unsigned long window)
{
    XMapRaised(display, window);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    XEvent event;
    // This does not block and removes only this window's MapNotify, leaving other events queued.
    while (!XCheckTypedWindowEvent(display, window, MapNotify, &event)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

XTestWindow::XTestWindow(unsigned width, unsigned height)
{
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        error_ = "cannot open the display";
        return;
    }
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, width, height, 0,
                                  BlackPixel(display_, screen), BlackPixel(display_, screen));
    XSelectInput(display_, window_,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     PointerMotionMask | StructureNotifyMask | PropertyChangeMask);
    if (!MapAndWait(display_, window_)) error_ = "the window was not mapped";
}

XTestWindow::~XTestWindow()
{
    if (!display_) return;
    if (window_) XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

}  // namespace test
