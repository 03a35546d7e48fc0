/*
 * Checks how FindAdbPath picks a folder that holds an adb file. A configured folder that holds one
 * is returned exactly as passed. Otherwise folders under HOME are tried in a fixed order and
 * returned in "~/" form. A directory named adb, or no match at all, gives an empty string. The
 * fixture points HOME at a temporary folder and skips the test when a fixed system location
 * already holds adb, because the results would then depend on the machine.
 */
#include "android/FindAdbPath.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <stdlib.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Absolute locations outside HOME; if any of them exists, the expectations below could not hold,
// so SetUp skips.
bool SystemHoldsAdb()
{
    for (const char* f :
         {"/adb", "/opt/android-sdk-linux/platform-tools/adb",
          "/opt/android-sdk/platform-tools/adb", "/usr/local/android-sdk-linux/platform-tools/adb",
          "/usr/local/android-sdk/platform-tools/adb"})
        if (fs::exists(f)) return true;
    return false;
}

struct AdbLocator : ::testing::Test {
    void SetUp() override
    {
        if (SystemHoldsAdb()) GTEST_SKIP() << "this machine has an adb in a searched folder";
        home = std::make_unique<ScopedEnv>("HOME", temp.Path().c_str());
    }
    std::string MakeAdb(const std::string& folder, bool asDirectory = false)
    {
        fs::create_directories(temp.File(folder));
        std::string path = temp.File(folder + "/adb");
        if (asDirectory)
            fs::create_directory(path);
        else
            WriteFileBytes(path, "#!/bin/sh\n");
        // Returns the folder, not the adb file, because FindAdbPath takes and returns folders.
        return temp.File(folder);
    }
    TempDir temp;
    std::unique_ptr<ScopedEnv> home;
};

TEST_F(AdbLocator, ConfiguredFolderWinsAndIsReturnedUnchanged)
{
    MakeAdb("Android/sdk/platform-tools");
    std::string configured = MakeAdb("tools");
    EXPECT_EQ(FindAdbPath(configured), configured);
    // A "~/" path is accepted and comes back unexpanded; with HOME at the temporary folder it
    // names the tools folder made above.
    EXPECT_EQ(FindAdbPath("~/tools"), "~/tools");
}

TEST_F(AdbLocator, CandidateIsReturnedAsWritten)
{
    MakeAdb("android-sdk/platform-tools");
    // The configured folder was never created, so the search falls back to the candidates under
    // HOME.
    EXPECT_EQ(FindAdbPath(temp.File("empty")), "~/android-sdk/platform-tools");
    EXPECT_EQ(FindAdbPath(""), "~/android-sdk/platform-tools");  // "/adb" is no file here
    MakeAdb("Android/sdk/platform-tools");
    EXPECT_EQ(FindAdbPath(""), "~/Android/sdk/platform-tools");  // earlier in the order
}

TEST_F(AdbLocator, DirectoryNamedAdbAndNothingFound)
{
    // With asDirectory set, "adb" is a directory, and a directory does not count as found.
    std::string folder = MakeAdb("dir", true);
    EXPECT_EQ(FindAdbPath(folder), "");
    EXPECT_EQ(FindAdbPath(""), "");
}

}  // namespace
