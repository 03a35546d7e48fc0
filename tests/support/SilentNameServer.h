#pragma once
// silent_name_server.py for one test that runs in a private network (test::RunInPrivateNetwork):
// while it lives, the resolver asks a server on 127.0.0.1 that never answers, and loopback has a
// second address, kUnnamedAddress, whose reverse lookup waits for the resolver's time-outs
// (5 s a try, 2 tries).
#include "tests/support/ListeningProcess.h"
#include "tests/support/TempDir.h"

#include <string>

namespace test {

class SilentNameServer {
public:
    static constexpr const char* kUnnamedAddress = "192.0.2.7";

    SilentNameServer()
        : process_({kTestPython, "-B", VEXA_SOURCE_DIR "/tests/support/silent_name_server.py",
                    "--log", dir_.File("log.jsonl")},
                   "PORT ")
    {
    }

    // False when it could not take its place (not in a private network, no root).
    bool Ready() const { return process_.Port() == 53; }
    // The queries it has read and left unanswered.
    size_t Queries() const
    {
        const std::string log = ReadFileBytes(dir_.File("log.jsonl"));
        size_t lines = 0;
        for (char c : log) lines += c == '\n';
        return lines;
    }

private:
    TempDir dir_;
    ListeningProcess process_;
};

}  // namespace test
