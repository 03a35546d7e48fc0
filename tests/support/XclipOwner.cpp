#include "tests/support/XclipOwner.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/WaitUntil.h"

#include <X11/Xlib.h>

namespace test {

XclipOwner::XclipOwner(Display* display, const std::string& text, const std::string& target,
                       int loops)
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
            return owner != None && owner != before;
        },
        std::chrono::seconds(20));
}

XclipOwner::~XclipOwner() = default;

}  // namespace test
