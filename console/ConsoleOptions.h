#pragma once
// The console client's one option record, filled from the command line before anything is built.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ConsoleOptions {
    std::vector<std::string> arguments;  // argv[1..], copied before parsing
    std::string target = "android://";   // UTF-8
    std::string port;
    std::wstring applicationName;
    std::wstring applicationArguments;
    std::string captureFolder;
    std::string adbPath = "adb";
    std::string locale;
    int32_t averagingInterval = 0;
    // Microseconds. Seconds from the command line are widened before they are scaled, so long
    // runs (over 2147 s) don't overflow.
    int64_t reconnectTimeout = 10'000'000;
    int64_t applicationWait = 10'000'000;
    std::vector<std::wstring> metrics;  // filled from the metric file by the application object
    bool collectTimeGiven = false;
    int64_t collectTime = 0;
    int64_t collectDelay = 0;
    bool print = false;
    bool timestamps = false;
    bool listMetrics = false;
    bool applicationList = false;
    bool allActivities = false;
    bool captureFrame = false;
    uint64_t frameNumber = 0;
    bool forceSampling = false;
    bool triggers = false;
    // These point at the argument texts themselves, which live as long as the process.
    const char* metricFile = nullptr;
    const char* scriptFile = nullptr;
    const char* scriptArguments = nullptr;
    const char* csvFile = "";
};

extern ConsoleOptions g_consoleOptions;

// Reads the command line into g_consoleOptions. Returns true when the usage text was written to
// standard output: the program then ends with status 1 at once.
bool ParseCommandLine(int argc, char** argv);

// Parses into a given record (the testable core of ParseCommandLine); the usage text, when due,
// goes to `usageOut`.
bool ParseCommandLine(int argc, char** argv, ConsoleOptions& options, std::FILE* usageOut);

void PrintUsage(std::FILE* out);
