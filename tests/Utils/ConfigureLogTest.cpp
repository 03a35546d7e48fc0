// Runs in the program that exports the singleton registry, like the desktop program.
#include "Utils/CLog.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

TEST(ConfigureLog, CreatesTheLoggerInTheRegistryAndItsFolderUnderTheUserDataFolder)
{
    TempDir home;
    // HOME points the user data folder into the temporary directory, so the switch file is
    // expected under $HOME/VEXA/Logs/Orvella.
    setenv("HOME", home.Path().c_str(), 1);
    unsetenv("VEXA_FRAME_NAME");
    ConfigureLog("Orvella", 10);
    // After ConfigureLog the process-wide instance must be a real CLog, not the fallback.
    EXPECT_NE(dynamic_cast<CLog*>(&CLogInterface::GetInstance()), nullptr);
    const std::string switchFile = home.Path() + "/VEXA/Logs/Orvella/disabled.lgs";
    EXPECT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(switchFile); },
                                std::chrono::seconds(30), nullptr, std::chrono::milliseconds(10)));
}

}  // namespace
