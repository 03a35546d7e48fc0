#pragma once
// A private X server for one test process: Xvfb picks a free display itself and writes its
// number to a descriptor (-displayfd), so parallel test processes never share or race for a
// fixed :N. DISPLAY points at it while it lives; the server is stopped at the end.
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/types.h>

typedef struct _XDisplay Display;

namespace test {

class XvfbServer {
public:
    // Starts `Xvfb -displayfd <fd> -screen 0 1280x1024x24 -nolisten tcp`; Display() is empty
    // when it could not start within the time limit or ended at start-up three times.
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& Display() const { return display_; }

private:
    // Spawns one server: its display number, or empty (*ended set when it ended at once).
    std::string Start(bool* ended);
    void Stop();

    pid_t pid_ = -1;
    // Held open so that the server does not reset (and refuse connections for a moment)
    // each time a test closes the last window.
    ::Display* keeper_ = nullptr;
    std::string display_;
    std::unique_ptr<ScopedEnv> env_;
};

// One XvfbServer for the whole test binary. Register it in the test file:
//   static auto* const xvfb = testing::AddGlobalTestEnvironment(new test::XvfbEnvironment);
class XvfbEnvironment : public testing::Environment {
public:
    void SetUp() override;
    void TearDown() override { server_.reset(); }

private:
    std::unique_ptr<XvfbServer> server_;
};

}  // namespace test
