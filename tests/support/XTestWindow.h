#pragma once
// A plain mapped X window (no GL) for tests of the X11 system layer, selecting the input
// events the desktop program's window selects, and the loop that hands queued X events to a
// handler. Needs DISPLAY (see XvfbServer.h).
#include <chrono>
#include <functional>
#include <string>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace test {

// Hands every queued event of the display to the handler until done() holds or the limit
// has passed; false on time-out. With no done(), drains what is queued and returns true.
bool PumpXEvents(Display* display, const std::function<void(const XEvent&)>& handler,
                 const std::function<bool()>& done = nullptr,
                 std::chrono::milliseconds limit = std::chrono::seconds(10));

// Maps the window (which selects StructureNotifyMask) and waits for its MapNotify; false
// when it does not come within a bound (the test fails, never hangs).
bool MapAndWait(Display* display, unsigned long window);

class XTestWindow {
public:
    // Keys, buttons, motion, structure and property changes are selected.
    XTestWindow(unsigned width = 320, unsigned height = 240);
    ~XTestWindow();
    XTestWindow(const XTestWindow&) = delete;
    XTestWindow& operator=(const XTestWindow&) = delete;

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    Display* GetDisplay() const { return display_; }
    unsigned long GetWindow() const { return window_; }
    // What the X11 layer reads the window id through.
    const unsigned long* WindowId() const { return &window_; }
    // The window id in decimal, as xdotool takes it.
    std::string WindowArgument() const { return std::to_string(window_); }

private:
    Display* display_ = nullptr;
    unsigned long window_ = 0;
    std::string error_;
};

}  // namespace test
