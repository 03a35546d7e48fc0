// This test program does not export StaticSingletonFactory, like the console client.
#include "Utils/IConsoleLogger.h"
#include "Utils/SingletonRegistry.h"
#include "tests/Utils/RecordingConsoleLogger.h"

#include <gtest/gtest.h>

namespace {

TEST(SingletonFallbackTest, ProgramWithoutTheExportFindsNoRegistry)
{
    // Without the export the lookup returns null, so the logger list lives in this program's own
    // storage.
    EXPECT_EQ(FindStaticSingletonFactory(), nullptr);
}

TEST(SingletonFallbackTest, ConsoleLoggersUseTheLocalChain)
{
    // With no logger registered the head is null, and logging does nothing.
    EXPECT_EQ(GetConsoleLoggers(), nullptr);
    LogToConsoleLoggers("VEXA", "WARNING", "Listen", "DataSocket.cpp", 1,
                        "dropped");  // reaches nobody

    std::vector<std::string> record;
    RecordingConsoleLogger first("first", record);
    RecordingConsoleLogger second("second", record);
    AddConsoleLogger(&first);
    AddConsoleLogger(&second);
    // Loggers are appended, so the first one added stays at the head and messages reach the
    // loggers in the order they were added.
    EXPECT_EQ(GetConsoleLoggers(), &first);
    // Here both variants of the head accessor give the same slot.
    EXPECT_EQ(GetConsoleLoggerHead(true), GetConsoleLoggerHead(false));

    LogToConsoleLoggers("VEXA", "ERROR", "operator<<", "MessageHeader.h", 351, "too long");
    EXPECT_EQ(record, (std::vector<std::string>{
                          "first|VEXA|ERROR|operator<<|MessageHeader.h|351|too long",
                          "second|VEXA|ERROR|operator<<|MessageHeader.h|351|too long"}));
    *GetConsoleLoggerHead(false) = nullptr;
}

}  // namespace
