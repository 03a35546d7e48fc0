// Runs in the program that exports the singleton registry, like the desktop program.
#include "Utils/CLog.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

TEST(ConfigureLog, CreatesTheLoggerInTheRegistryAndItsFolderUnderTheUserDataFolder)
{
    TempDir home;
    setenv("HOME", home.Path().c_str(), 1);
    unsetenv("VEXA_FRAME_NAME");
    ConfigureLog("Orvella", 10);
    EXPECT_NE(dynamic_cast<CLog*>(&CLogInterface::GetInstance()), nullptr);
    const std::string switchFile = home.Path() + "/VEXA/Logs/Orvella/disabled.lgs";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!std::filesystem::exists(switchFile) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(switchFile));
}

}  // namespace
