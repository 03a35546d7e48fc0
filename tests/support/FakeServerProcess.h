#pragma once
// The fake measurement server (fake_server.py) as a child process of a test: started from an
// argument vector with a JSON scenario, its port read from its first output line, and always
// ended and reaped. Its JSON-lines log tells what the client sent.
#include "tests/support/ListeningProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <string>
#include <vector>

class FakeServerProcess {
public:
    // scenario: a JSON object text; extraArgs: further command-line options.
    explicit FakeServerProcess(const std::string& scenario,
                               const std::vector<std::string>& extraArgs = {})
        : process_(Arguments(scenario, extraArgs), "PORT ")
    {
    }

    int Port() const { return process_.Port(); }  // 0 when the server did not start
    std::wstring Address() const { return L"127.0.0.1:" + std::to_wstring(Port()); }
    std::string LogPath() const { return dir_.File("log.jsonl"); }
    std::string Log() const { return ReadFileBytes(LogPath()); }
    // Waits at most `timeout` until the log holds `text`.
    bool WaitForLog(const std::string& text,
                    std::chrono::milliseconds timeout = std::chrono::seconds(60)) const
    {
        return test::WaitUntil([&] { return Log().find(text) != std::string::npos; }, timeout,
                               nullptr, std::chrono::milliseconds(5));
    }

private:
    std::vector<std::string> Arguments(const std::string& scenario,
                                       const std::vector<std::string>& extraArgs) const
    {
        WriteFileBytes(dir_.File("scenario.json"), scenario);
        std::vector<std::string> argv = {kTestPython,
                                         "-B",
                                         std::string(VEXA_SOURCE_DIR) +
                                             "/tests/support/fake_server.py",
                                         "--scenario",
                                         dir_.File("scenario.json"),
                                         "--log",
                                         LogPath()};
        argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
        return argv;
    }

    TempDir dir_;
    ListeningProcess process_;
};
