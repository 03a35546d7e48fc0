#pragma once
// A misbehaving owner of the X CLIPBOARD selection, in a child process with its own X
// connection (so it keeps running while the test's process waits for it): Silent never
// answers a request; IncrStall answers the first one with an INCR transfer and then sends
// no chunk. The process is killed and reaped at the end.
#include <sys/types.h>

namespace test {

class FakeClipboardOwner {
public:
    enum class Mode { Silent, IncrStall };

    explicit FakeClipboardOwner(Mode mode);
    ~FakeClipboardOwner();
    FakeClipboardOwner(const FakeClipboardOwner&) = delete;
    FakeClipboardOwner& operator=(const FakeClipboardOwner&) = delete;

    // True once it owns the selection.
    bool Ok() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace test
