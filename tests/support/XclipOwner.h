#pragma once
// xclip owning the CLIPBOARD in the background with a text for one target, as another
// program would; it serves the given number of requests and ends with this object at the latest.
#include <memory>
#include <string>

typedef struct _XDisplay Display;
class ChildProcess;

namespace test {

class XclipOwner {
public:
    // Waits until xclip owns the clipboard (see Owns).
    XclipOwner(Display* display, const std::string& text, const std::string& target, int loops = 1);
    ~XclipOwner();
    XclipOwner(const XclipOwner&) = delete;
    XclipOwner& operator=(const XclipOwner&) = delete;

    // False when xclip did not take the clipboard in time.
    bool Owns() const { return owns_; }

private:
    Display* display_;
    unsigned long window_ = 0;  // xclip's window while it owns the clipboard
    std::unique_ptr<ChildProcess> process_;
    bool owns_ = false;
};

}  // namespace test
