#pragma once
// Swallows the X errors of the requests made while it lives (another client's window that
// vanished in the meantime), which Xlib's default handler would end the program for.
// Main thread only: the error handler is process-wide.
#include <X11/Xlib.h>

namespace UI {

class XErrorTrap {
public:
    explicit XErrorTrap(Display* display) : display_(display)
    {
        XSync(display_, False);  // earlier errors still go to the handler in force
        previous_ = XSetErrorHandler(&Ignore);
    }
    ~XErrorTrap()
    {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

private:
    static int Ignore(Display*, XErrorEvent*) { return 0; }

    Display* display_;
    XErrorHandler previous_ = nullptr;
};

}  // namespace UI
