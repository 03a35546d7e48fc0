/*
 * Checks OS_UTILS environment helpers: reading, setting and unsetting variables, finding the home
 * folder, the usage-consent file under $HOME, building output file names, moving files and the
 * per-user data folder. ScopedEnv sets or unsets a variable for a scope, and TempDir gives each
 * test its own folder to point HOME at. The data folder is cached once per process, so tests that
 * change HOME run inside EXPECT_EXIT child processes. There CHILD_CHECK turns the first mismatch
 * into exit code 1 with the failed condition on standard error.
 */
#include "Utils/Environment.h"

#include "Utils/FileUtils.h"
#include "tests/Utils/TimeStamps.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

TEST(EnvironmentTest, GetEnvTreatsUnsetAndEmptyAlike)
{
    ScopedEnv unset("VEXA_TEST_UNSET", nullptr);
    ScopedEnv empty("VEXA_TEST_EMPTY", "");
    // An unset variable and an empty one both read as "".
    EXPECT_EQ(OS_UTILS::GetEnv("VEXA_TEST_UNSET"), "");
    EXPECT_EQ(OS_UTILS::GetEnv("VEXA_TEST_EMPTY"), "");
    EXPECT_EQ(OS_UTILS::SetEnv("VEXA_TEST_UNSET", "one"), 0);
    // A second SetEnv overwrites the first value.
    EXPECT_EQ(OS_UTILS::SetEnv("VEXA_TEST_UNSET", "two"), 0);
    EXPECT_EQ(OS_UTILS::GetEnv("VEXA_TEST_UNSET"), "two");
    EXPECT_EQ(OS_UTILS::UnsetEnv("VEXA_TEST_UNSET"), 0);
    EXPECT_EQ(getenv("VEXA_TEST_UNSET"), nullptr);
    // A name containing '=' is refused with -1.
    EXPECT_EQ(OS_UTILS::SetEnv("BAD=NAME", "x"), -1);
}

TEST(EnvironmentTest, HomeDirFallsBackToThePasswordDatabase)
{
    // With HOME empty, the home folder comes from the password entry of the current user.
    ScopedEnv home("HOME", "");
    passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(OS_UTILS::GetHomeDir(), entry->pw_dir);
    ScopedEnv set("HOME", "/tmp/x");
    EXPECT_EQ(OS_UTILS::GetHomeDir(), "/tmp/x");
}

TEST(EnvironmentTest, UsageConsentFile)
{
    TempDir temp;
    ScopedEnv home("HOME", temp.Path().c_str());
    // The consent file lives at brenmar/oplu under HOME, so its folder must exist first.
    ASSERT_TRUE(OS_UTILS::MakeDirectory(temp.File("brenmar")));
    struct Case {
        const char* contents;  // null: no file
        bool expected;
    } cases[] = {
        {"1", true},    {" 1", true},      {"1\n", true},    {"1abc", true},
        {"01", true},   {"\n\t1 2", true}, {"2", false},     {"0", false},
        {"yes", false}, {"", false},       {nullptr, false}, {"-1", false},
    };
    // The table expects consent only when the file starts with an integer equal to 1, after
    // optional whitespace. "01", "1abc" and "\n\t1 2" pass, while "2", "0", "-1", "yes", an empty
    // file and a missing file do not.
    for (const Case& c : cases) {
        // Removing the file first keeps one case's file from leaking into the next.
        std::filesystem::remove(temp.File("brenmar/oplu"));
        if (c.contents) temp.Write("brenmar/oplu", c.contents);
        EXPECT_EQ(OS_UTILS::IsUsageConsentGiven(), c.expected)
            << "contents '" << (c.contents ? c.contents : "<none>") << "'";
    }
    ScopedEnv noHome("HOME", "/no/such/vexa/home");
    // A home that does not exist means no consent.
    EXPECT_FALSE(OS_UTILS::IsUsageConsentGiven());
}

TEST(EnvironmentTest, MakeOutputName)
{
    TempDir temp;
    temp.Write("file", "");
    const std::string T = temp.Path();
    const std::string fullFrameName(250, 's');
    struct Case {
        std::string name;
        bool stamp;
        const char* extension;
        std::string folder;
        const char* frameName;  // null: unset
        std::string expected;   // "{STAMP}" stands for the local time stamp
    } cases[] = {
        {"x?y*z", false, ".bin", "", nullptr, "x_y_z.bin"},
        {"a<b>:c", false, ".txt", "", nullptr, "a_b__c.txt"},
        {"q\"|", false, "", "", nullptr, "q__"},
        {"a/b\\c", false, ".e", "", nullptr, "a/b\\c.e"},
        {std::string("cfg\0", 4), true, ".csv", "", nullptr, "cfg_{STAMP}.csv"},
        {"trace", true, ".log", T + "/Logs", nullptr, T + "/Logs/trace{STAMP}.log"},
        {"trace", true, ".log", T + "/Logs/", nullptr, T + "/Logs/trace{STAMP}.log"},
        {"trace", true, ".log", T + "/Logs", "run7", T + "/Logs/tracerun7.log"},
        {"trace", true, ".log", "", "a:b/c", "tracea:b/c.log"},
        {"n", false, ".x", "", "f", "nf.x"},
        {"n", false, "", "", nullptr, "n"},
        {"", true, "", "", nullptr, "{STAMP}"},
        {"", true, "", "", "", "{STAMP}"},
        // The folder cannot be made: only the cleaned name remains.
        {"q:", true, ".log", T + "/file/sub", nullptr, "q_"},
        // A long name is cut so that the file name keeps 5 bytes below 255 ("ok" and ".e": 4).
        {std::string(300, 'n'), false, ".e", T, "ok", T + "/" + std::string(246, 'n') + "ok.e"},
        {std::string(246, 'n'), false, ".e", "", "ok", std::string(246, 'n') + "ok.e"},
        {std::string(247, 'n'), false, ".e", "", "ok", std::string(246, 'n') + "ok.e"},
        // ... at a character boundary: the cut would fall inside the two bytes of "\xc3\xa9".
        {std::string(245, 'n') + "\xc3\xa9z", false, ".e", "", "ok",
         std::string(245, 'n') + "ok.e"},
        // Only the last component counts; a suffix that fills the name leaves no room at all.
        {"dir/" + std::string(300, 'n'), false, "", "", fullFrameName.c_str(),
         "dir/" + fullFrameName},
        {std::string(300, 'n'), true, ".vexa_frame", "", nullptr,
         std::string(250 - 11 - 21, 'n') + "{STAMP}.vexa_frame"},
    };
    // Names are capped at 250 bytes for the last component. For 300 'n' with ".e" and frame "ok",
    // 250 - 2 - 2 leaves 246. For the stamped ".vexa_frame" case, 250 - 11 - 21 leaves 218, since
    // the stamp takes 21 bytes. A set frame name replaces the stamp and is appended as it is, not
    // cleaned.
    for (const Case& c : cases) {
        // A null frame name unsets VEXA_FRAME_NAME for this case.
        ScopedEnv frame("VEXA_FRAME_NAME", c.frameName);
        std::string name = c.name;
        OS_UTILS::MakeOutputName(name, c.stamp, c.extension, c.folder);
        // MarkStamps replaces each time stamp with "{STAMP}", so the expectations do not depend on
        // the clock.
        EXPECT_EQ(MarkStamps(name), c.expected)
            << "name '" << c.name << "' folder '" << c.folder << "' frame "
            << (c.frameName ? c.frameName : "<unset>");
    }
    // MakeOutputName created the Logs folder along the way.
    EXPECT_TRUE(OS_UTILS::IsDirectory(T + "/Logs"));
}

TEST(EnvironmentTest, MoveFileToFolder)
{
    TempDir temp;
    std::string file = temp.Write("report.txt", "r");
    EXPECT_TRUE(OS_UTILS::MoveFileToFolder(file, temp.Path()));  // already inside: nothing moves
    EXPECT_EQ(ReadFileBytes(file), "r");
    // The target folder and its parents are created as needed.
    EXPECT_TRUE(OS_UTILS::MoveFileToFolder(file, temp.File("new/deeper")));
    EXPECT_EQ(ReadFileBytes(temp.File("new/deeper/report.txt")), "r");
    // A missing source file makes the move fail.
    EXPECT_FALSE(OS_UTILS::MoveFileToFolder(temp.File("missing.txt"), temp.File("new")));
}

TEST(EnvironmentTest, HostNameAndLibraryFolder)
{
    std::string host;
    OS_UTILS::GetHostName(host);
    char expected[1024] = {};
    // One byte is held back so that the buffer stays terminated even if gethostname truncates the
    // name.
    gethostname(expected, sizeof(expected) - 1);
    EXPECT_EQ(host, expected);
    std::string folder = "unchanged";
    EXPECT_FALSE(OS_UTILS::FindLibraryFolder(folder));  // no such library in a test program
    // On failure the argument is left untouched.
    EXPECT_EQ(folder, "unchanged");
}

// The per-user folder is cached once per process, so each case runs in a child process
// that reports the first mismatch on standard error.
#define CHILD_CHECK(condition)                                                                     \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            fprintf(stderr, "failed: %s (line %d)\n", #condition, __LINE__);                       \
            _exit(1);                                                                              \
        }                                                                                          \
    } while (0)

TEST(EnvironmentDeathTest, UserDataDirIsCachedAndRecreated)
{
    TempDir temp;
    const std::string home = temp.File("h");
    // In the child, the first call creates $HOME/VEXA/, and a later HOME change leaves GetDataDir
    // on the cached path. After the folder is deleted, GetUserDataDir remakes it at that same
    // path. FindDataFile turns a relative name that exists there into the absolute path, accepts
    // that absolute path again, and leaves a missing name as it was.
    EXPECT_EXIT(
        {
            setenv("HOME", home.c_str(), 1);
            std::string dir = OS_UTILS::GetUserDataDir();
            CHILD_CHECK(dir == home + "/VEXA/");
            CHILD_CHECK(OS_UTILS::IsDirectory(dir));
            CHILD_CHECK(OS_UTILS::GetDataDir() == dir);
            setenv("HOME", "/elsewhere", 1);
            CHILD_CHECK(OS_UTILS::GetDataDir() == dir);
            std::filesystem::remove_all(dir);
            CHILD_CHECK(OS_UTILS::GetUserDataDir() == dir);
            CHILD_CHECK(OS_UTILS::IsDirectory(dir));

            std::string log = "a:b";
            OS_UTILS::MakeLogFileName(log);
            CHILD_CHECK(MarkStamps(log) == dir + "a_b{STAMP}.log");

            std::ofstream(dir + "data.cfg") << "d";
            std::wstring path = L"data.cfg";
            CHILD_CHECK(OS_UTILS::FindDataFile(path));
            CHILD_CHECK(path == std::wstring(dir.begin(), dir.end()) + L"data.cfg");
            CHILD_CHECK(OS_UTILS::FindDataFile(path));  // now absolute
            std::wstring missing = L"missing.cfg";
            CHILD_CHECK(!OS_UTILS::FindDataFile(missing) && missing == L"missing.cfg");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(EnvironmentDeathTest, TrailingSlashOfHomeIsKept)
{
    TempDir temp;
    const std::string home = temp.Path() + "/";
    EXPECT_EXIT(
        {
            setenv("HOME", home.c_str(), 1);
            CHILD_CHECK(OS_UTILS::GetUserDataDir() == home + "/VEXA/");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(EnvironmentDeathTest, UserWithoutHomeGetsNoDataFolder)
{
    const uid_t unknownUid = 3999999;
    // Only root can switch to an arbitrary uid, and the uid must have no password entry.
    if (getuid() != 0 || getpwuid(unknownUid))
        GTEST_SKIP() << "needs root and a user id without a password entry";
    // After setuid, with no HOME and no password entry, the home folder is empty, both data
    // folders are empty and consent is refused.
    EXPECT_EXIT(
        {
            unsetenv("HOME");
            CHILD_CHECK(setuid(unknownUid) == 0);
            CHILD_CHECK(OS_UTILS::GetHomeDir().empty());
            CHILD_CHECK(OS_UTILS::GetUserDataDir().empty());
            CHILD_CHECK(OS_UTILS::GetDataDir().empty());
            CHILD_CHECK(!OS_UTILS::IsUsageConsentGiven());
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
