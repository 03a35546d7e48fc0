#include "tests/support/XclipOwner.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/WaitUntil.h"

#include <X11/Xlib.h>

namespace test {

XclipOwner::XclipOwner(Display* display, const std::string& text, const std::string& target,
                       int loops)
    : display_(display)
{
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const ::Window before = XGetSelectionOwner(display, clipboard);
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"xclip", "-i", "-selection", "clipboard", "-quiet", "-t", target,
                                 "-loops", std::to_string(loops)},
        std::string(), ChildProcess::Io{true, text, true});
    owns_ = WaitUntil(
        [&] {
            const ::Window owner = XGetSelectionOwner(display, clipboard);
            window_ = owner;
            return owner != None && owner != before;
        },
        std::chrono::seconds(20));
}

// Returns once the X server has seen xclip go: the next xclip may be given the same window
// number, and would then look like the owner that was already there.
XclipOwner::~XclipOwner()
{
    process_.reset();
    if (!owns_) return;
    const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
    WaitUntil([&] { return XGetSelectionOwner(display_, clipboard) != window_; },
              std::chrono::seconds(20));
}

}  // namespace test
