#pragma once
// Runs the scripted fake adb (tests/support/adb) for a test: writes the scenario, points the
// fake's environment at a private folder and reads back its invocation log.
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <functional>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <vector>

namespace test {

class FakeAdbEnvironment {
public:
    explicit FakeAdbEnvironment(const std::string& scenarioJson)
    {
        WriteFileBytes(dir_.File("scenario.json"), scenarioJson);
        setenv("FAKE_ADB_SCENARIO", dir_.File("scenario.json").c_str(), 1);
        setenv("FAKE_ADB_LOG", dir_.File("log.jsonl").c_str(), 1);
        setenv("FAKE_ADB_STATE", dir_.File("state.json").c_str(), 1);
    }
    ~FakeAdbEnvironment()
    {
        unsetenv("FAKE_ADB_SCENARIO");
        unsetenv("FAKE_ADB_LOG");
        unsetenv("FAKE_ADB_STATE");
    }
    FakeAdbEnvironment(const FakeAdbEnvironment&) = delete;
    FakeAdbEnvironment& operator=(const FakeAdbEnvironment&) = delete;

    static std::string AdbPath() { return std::string(VEXA_SOURCE_DIR) + "/tests/support/adb"; }
    const TempDir& Dir() const { return dir_; }

    // Every invocation so far, one JSON array of its arguments a line.
    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadFileBytes(dir_.File("log.jsonl")));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // An argument vector as the log writes it (ASCII arguments).
    static std::string Json(const std::vector<std::string>& args)
    {
        std::string json = "[";
        for (size_t i = 0; i < args.size(); ++i) {
            json += i ? ", \"" : "\"";
            for (char c : args[i]) {
                if (c == '"' || c == '\\') json += '\\';
                json += c;
            }
            json += '"';
        }
        return json + "]";
    }

    // Pumps until done() holds, on real time; false after the bound, which only caps a hang: a
    // step of a few dozen fake adb commands takes minutes on a loaded machine.
    static bool PumpUntil(const std::function<void(double)>& update,
                          const std::function<bool()>& done, double boundSeconds = 300.0)
    {
        using Clock = std::chrono::steady_clock;
        auto last = Clock::now();
        const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::duration<double>(boundSeconds));
        return WaitUntil(
            done, bound,
            [&] {
                const auto now = Clock::now();
                update(std::chrono::duration<double>(now - last).count());
                last = now;
            },
            std::chrono::milliseconds(2));
    }

private:
    TempDir dir_;
};

}  // namespace test
