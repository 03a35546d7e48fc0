#pragma once
// The fake web service (fake_http.py) as a child process of a test, on 127.0.0.1: routes given
// as a JSON object, its JSON-lines log read back, always ended and reaped.
#include "tests/support/ListeningProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <string>
#include <vector>

class FakeHttpServer {
public:
    // routes: a JSON object, path -> route (see the README); extraArgs: e.g. {"--proxy"}.
    explicit FakeHttpServer(const std::string& routes,
                            const std::vector<std::string>& extraArgs = {})
        : process_(Arguments(routes, extraArgs), "PORT ")
    {
    }

    // text as a JSON string, quotes included, for a route's body.
    static std::string JsonString(const std::string& text)
    {
        std::string json = "\"";
        for (char c : text) {
            if (c == '"' || c == '\\') json += '\\';
            json += c;
        }
        return json + "\"";
    }

    int Port() const { return process_.Port(); }  // 0 when the service did not start
    // "http://127.0.0.1:<port>" followed by path.
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(Port()) + path;
    }
    std::string Log() const { return ReadFileBytes(dir_.File("log.jsonl")); }
    // The log's lines that hold text.
    std::vector<std::string> LogLines(const std::string& text) const
    {
        std::vector<std::string> lines;
        const std::string log = Log();
        for (size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos;
             start = end + 1) {
            std::string line = log.substr(start, end - start);
            if (line.find(text) != std::string::npos) lines.push_back(std::move(line));
        }
        return lines;
    }
    // Waits at most limit until the log holds text.
    bool WaitForLog(const std::string& text,
                    std::chrono::milliseconds limit = std::chrono::seconds(30)) const
    {
        return test::WaitUntil([&] { return Log().find(text) != std::string::npos; }, limit,
                               nullptr, std::chrono::milliseconds(5));
    }

private:
    std::vector<std::string> Arguments(const std::string& routes,
                                       const std::vector<std::string>& extraArgs) const
    {
        // The time limit only ends a service whose test died; the destructor ends it before.
        std::vector<std::string> argv = {kTestPython,
                                         "-B",
                                         std::string(VEXA_SOURCE_DIR) +
                                             "/tests/support/fake_http.py",
                                         "--routes",
                                         dir_.Write("routes.json", routes),
                                         "--log",
                                         dir_.File("log.jsonl"),
                                         "--time-limit",
                                         "600"};
        argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
        return argv;
    }

    TempDir dir_;
    ListeningProcess process_;
};
