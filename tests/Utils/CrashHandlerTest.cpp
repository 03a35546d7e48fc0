/*
 * Tests the crash handler. PrintCrashFrame must shorten each frame text to "/file :
 * symbol()+offset" or copy it unchanged. A crash must truncate the report, write the stack, run
 * the registered callbacks and still end by the signal, and the report must default to a dumps
 * folder under HOME. The interrupt handler must call whatever callback was last stored.
 */
#include "Utils/CrashHandler.h"

#include "Utils/CrashCallbacks.h"
#include "tests/Utils/TimeStamps.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string PrintedFrame(const std::string& text)
{
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    // PrintCrashFrame takes a writable buffer, so it is given a copy.
    std::string copy = text;
    PrintCrashFrame(copy.data(), fds[1]);
    // The write end is closed first, so the read loop ends at end of file.
    close(fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    return out;
}

TEST(CrashHandlerTest, PrintCrashFrame)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"/usr/lib/libc.so.6(__libc_start_main+0x8a) [0x7f00]",
         "/libc.so.6 : __libc_start_main()+0x8a\n"},
        {"./prog(main+0x1d) [0x55]", "/prog : main()+0x1d\n"},
        {"/opt/p(_ZN4Vexa3RunEv+0x10) [0x1]", "/p : _ZN4Vexa3RunEv+0x10\n"},
        {"/opt/p(+0x1234) [0x1]", "/p : ()+0x1234\n"},
        {"prog(main+0x1d) [0x55]", "prog(main+0x1d) [0x55]\n"},
        {"/opt/p() [0x1]", "/opt/p() [0x1]\n"},
        {"/opt/p [0x1]", "/opt/p [0x1]\n"},
        {"", "\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintedFrame(c.text), c.expected) << "frame '" << c.text << "'";
}

void WriteCallbackMark()
{
    const char mark[] = "callback ran\n";
    // write is used because this runs inside the signal handler; its result cannot be acted on
    // there.
    ssize_t ignored = write(STDERR_FILENO, mark, sizeof(mark) - 1);
    (void)ignored;
}

int CountLines(const std::string& text, const std::string& prefix)
{
    std::istringstream in(text);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.compare(0, prefix.size(), prefix) == 0;
    return count;
}

TEST(CrashHandlerDeathTest, ReportReplacesOldBytesRunsCallbacksAndReraises)
{
    TempDir temp;
    // 100000 filler bytes must all be gone afterwards, so the report has to be truncated, not just
    // written over from the start.
    const std::string report = temp.Write("crash.dmp.txt", std::string(100000, '#'));
    EXPECT_EXIT(
        {
            InstallCrashHandler(report);
            CrashCallbacks::Add(WriteCallbackMark);
            abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    std::string text = ReadFileBytes(report);
    EXPECT_EQ(text.rfind("C++ crash stack: \n>> ", 0), 0u) << text;
    EXPECT_EQ(text.find('#'), std::string::npos) << "old bytes left behind";
    EXPECT_NE(text.find("callback ran\n"), std::string::npos) << text;
    int frames = CountLines(text, ">> ");
    EXPECT_GT(frames, 2) << text;
    // addr2line adds a location line after each frame.
    EXPECT_GE(CountLines(text, "") - 2, 2 * frames) << text;
}

TEST(CrashHandlerDeathTest, DefaultReportGoesToTheDumpsFolder)
{
    TempDir temp;
    const std::string home = temp.Path();
    // EXPECT_EXIT runs the block in a child process, so the HOME change does not reach the test
    // process.
    EXPECT_EXIT(
        {
            setenv("HOME", home.c_str(), 1);
            unsetenv("VEXA_FRAME_NAME");
            InstallCrashHandler("");
            raise(SIGABRT);
        },
        ::testing::KilledBySignal(SIGABRT), "");
    std::vector<std::filesystem::path> reports;
    for (const auto& entry : std::filesystem::directory_iterator(home + "/VEXA/Dumps"))
        reports.push_back(entry.path());
    ASSERT_EQ(reports.size(), 1u);
    // The name must be the program name, a time stamp and ".dmp.txt".
    EXPECT_EQ(MarkStamps(reports[0].filename().string()), "utils_tests{STAMP}.dmp.txt");
    EXPECT_EQ(ReadFileBytes(reports[0].string()).rfind("C++ crash stack: \n", 0), 0u);
    struct stat info;
    ASSERT_EQ(stat(reports[0].c_str(), &info), 0);
    // 0644 & ~0022 is 0644, so a 022 umask must leave the report readable by all and writable by
    // its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0644u & ~0022u & 0777);
}

TEST(CrashHandlerDeathTest, InterruptCallsTheStoredCallback)
{
    // The empty callback must leave the process running. The second raise must exit with 3 before
    // _exit(0) is reached.
    EXPECT_EXIT(
        {
            InstallInterruptHandler({});
            raise(SIGINT);  // an empty callback: nothing happens
            InstallInterruptHandler([] { _exit(3); });
            raise(SIGINT);
            _exit(0);
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
