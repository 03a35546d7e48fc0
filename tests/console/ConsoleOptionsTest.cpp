/*
 * Tests ParseCommandLine: which argument lists make it print usage and return true, the exact
 * usage text, and how option values are stored in ConsoleOptions. Parse builds a real argv with a
 * program name in front. It passes a temporary FILE as the output stream and reads back whatever
 * was printed. Results bundle the return value, the printed text and the options. The argument
 * strings are kept alive with them, so pointers stored in the options stay valid.
 */
#include "console/ConsoleOptions.h"

#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Parsed {
    // The record points into the argument texts, so they live as long as the result.
    std::unique_ptr<std::vector<std::string>> storage;
    // The value ParseCommandLine returned: true when usage was printed.
    bool usage;
    std::string printed;
    ConsoleOptions options;
};

Parsed Parse(std::initializer_list<const char*> args)
{
    // The strings sit behind a unique_ptr, so their addresses stay fixed when Parsed is returned.
    Parsed p;
    p.storage = std::make_unique<std::vector<std::string>>();
    // argv[0] holds the program name, as in a real launch, so options start at index 1.
    p.storage->push_back("vexa_console_client");
    p.storage->insert(p.storage->end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : *p.storage) argv.push_back(s.data());
    std::FILE* out = std::tmpfile();
    p.usage = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), p.options, out);
    // Output goes to a temporary file, then is rewound and read fully into printed.
    std::rewind(out);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) p.printed.append(buf, n);
    std::fclose(out);
    return p;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ConsoleOptions, UsageTextIsExact)
{
    const std::string golden = ReadFile(VEXA_SOURCE_DIR "/tests/console/usage.txt");
    // Fails early if the golden file could not be read.
    ASSERT_FALSE(golden.empty());
    const Parsed p = Parse({});
    EXPECT_TRUE(p.usage);
    EXPECT_EQ(p.printed, golden);
}

TEST(ConsoleOptions, WhenTheUsageIsShown)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> args;
        bool usage;
    };
    // Option names match exactly: "-LM" and "--list-metrics" are rejected. -fs is accepted only as
    // the last argument. -n needs a non-negative integer that fits in 64 bits, so 2^64 is
    // rejected. -dn leaves a value that starts with a hyphen to be parsed as an option, which
    // accepts "-al" and rejects "-x".
    const Case cases[] = {
        {"no argument", {}, true},
        {"help then options", {"-h", "-P"}, true},
        {"long help", {"--help"}, true},
        {"unknown option", {"-am"}, true},
        {"upper case form", {"-LM"}, true},
        {"hyphen for underscore", {"--list-metrics"}, true},
        {"missing value", {"-an"}, true},
        {"missing value after a stray", {"x", "-p"}, true},
        {"-fs not last", {"-fs", "-P"}, true},
        {"-fs last", {"-P", "-fs"}, false},
        {"-csv last", {"-csv"}, false},
        {"-n not a number", {"-n", "abc"}, true},
        {"-n negative", {"-n", "-1"}, true},
        {"-n out of range", {"-n", "18446744073709551616"}, true},
        {"-dn value starting with a hyphen is left as an option", {"-dn", "-al"}, false},
        {"-dn with a stray after", {"-dn", "-x"}, true},
        {"plain options", {"-lm", "-ip", "host", "-p", "1", "-timestamps"}, false},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.args);
        EXPECT_EQ(p.usage, c.usage) << c.name;
        // Usage is printed exactly when ParseCommandLine returns true.
        EXPECT_EQ(!p.printed.empty(), c.usage) << c.name;
    }
}

TEST(ConsoleOptions, StoresValues)
{
    // -lh after "-ip h" sets the target to 127.0.0.1. Only the first "%20" in the -an value is
    // decoded. "-t 5x" reads 5 seconds, stored as microseconds. -w with "abc" gives 0. -csv
    // followed by an option leaves the file name empty. "-c movie" does not set captureFrame.
    // "-gfx ignored" is accepted.
    const Parsed p =
        Parse({"-ip",      "h",         "-lh",   "-an",  "a%20b%20c", "-aa",
               "x%20y",    "-t",        "5x",    "-w",   "abc",       "-ct",
               "3000",     "-cd",       "2",     "-ai",  "7",         "-csv",
               "-P",       "-c",        "movie", "-cfg", "m.cfg",     "-script",
               "s.lua",    "-arg",      "k=v",   "-n",   "12",        "-adb",
               "/opt/adb", "-l",        "C",     "-gfx", "ignored",   "--capture_files_location",
               "/tmp/c",   "-triggers", "-act"});
    ASSERT_FALSE(p.usage) << p.printed;
    const ConsoleOptions& o = p.options;
    EXPECT_EQ(o.target, "127.0.0.1");
    EXPECT_EQ(o.applicationName, L"a b%20c");
    EXPECT_EQ(o.applicationArguments, L"x y");
    EXPECT_EQ(o.reconnectTimeout, 5'000'000);
    EXPECT_EQ(o.applicationWait, 0);
    EXPECT_TRUE(o.collectTimeGiven);
    EXPECT_EQ(o.collectTime, 3'000'000'000LL);  // beyond 32-bit microseconds
    EXPECT_EQ(o.collectDelay, 2'000'000);
    EXPECT_EQ(o.averagingInterval, 7);
    EXPECT_STREQ(o.csvFile, "");
    EXPECT_TRUE(o.print);
    EXPECT_FALSE(o.captureFrame);
    EXPECT_STREQ(o.metricFile, "m.cfg");
    EXPECT_STREQ(o.scriptFile, "s.lua");
    EXPECT_STREQ(o.scriptArguments, "k=v");
    EXPECT_EQ(o.frameNumber, 12u);
    EXPECT_EQ(o.adbPath, "/opt/adb");
    EXPECT_EQ(o.locale, "C");
    EXPECT_EQ(o.captureFolder, "/tmp/c");
    EXPECT_TRUE(o.triggers);
    EXPECT_TRUE(o.allActivities);
    // All 39 arguments after the program name are kept in order.
    ASSERT_EQ(o.arguments.size(), 39u);
    EXPECT_EQ(o.arguments.front(), "-ip");
    EXPECT_EQ(o.arguments.back(), "-act");
}

TEST(ConsoleOptions, DeviceNamesAndDefaults)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> args;
        std::string target;
    };
    const Case cases[] = {
        {"default", {"-P"}, "android://"},
        {"plain serial", {"-dn", "0123abc", "-al"}, "android://0123abc"},
        {"emulator serial", {"-dn", "emulator-5554", "-al"}, "android://emulator-5554"},
        {"value that is an option", {"-dn", "-al"}, "android://"},
        {"later option wins", {"-lh", "-ip", "10.0.0.1"}, "10.0.0.1"},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.args);
        EXPECT_FALSE(p.usage) << c.name;
        EXPECT_EQ(p.options.target, c.target) << c.name;
    }
    // -csv followed by a plain word takes it as the file name, and "-c frame" sets captureFrame.
    // The other options left out show their defaults: ten seconds for the two timings and "adb"
    // for the adb path.
    const Parsed d = Parse({"-csv", "out.csv", "-c", "frame"});
    EXPECT_STREQ(d.options.csvFile, "out.csv");
    EXPECT_TRUE(d.options.captureFrame);
    EXPECT_EQ(d.options.reconnectTimeout, 10'000'000);
    EXPECT_EQ(d.options.applicationWait, 10'000'000);
    EXPECT_EQ(d.options.adbPath, "adb");
}

}  // namespace
