// This test program links and exports StaticSingletonFactory, like the desktop program.
#include "Utils/IConsoleLogger.h"
#include "Utils/SingletonRegistry.h"
#include "tests/Utils/RecordingConsoleLogger.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <typeinfo>

namespace {

TEST(StaticSingletonFactoryTest, ProgramFindsItsOwnExport)
{
    EXPECT_EQ(FindStaticSingletonFactory(), &StaticSingletonFactory);
}

TEST(StaticSingletonFactoryTest, ConsoleLoggerHeadLivesInTheRegistry)
{
    EXPECT_STREQ(typeid(IConsoleLogger*).name(), "P14IConsoleLogger");
    std::vector<std::string> record;
    RecordingConsoleLogger logger("sink", record);
    AddConsoleLogger(&logger);

    auto* head = static_cast<IConsoleLogger**>(
        StaticSingletonFactory("P14IConsoleLogger", nullptr, nullptr));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head, GetConsoleLoggerHead(false));
    EXPECT_EQ(*head, &logger);
    LogToConsoleLoggers("VEXA", "WARNING", "Listen", "f.cpp", 7, "once");
    EXPECT_EQ(record, (std::vector<std::string>{"sink|VEXA|WARNING|Listen|f.cpp|7|once"}));
    *head = nullptr;
}

void* CreateFirst()
{
    return new int(1);
}
void* CreateSecond()
{
    return new int(2);
}
void DestroyInt(void* object)
{
    fprintf(stderr, "destroy %d\n", *static_cast<int*>(object));
    delete static_cast<int*>(object);
}

TEST(StaticSingletonFactoryTest, ProcessExitDestroysNewestFirst)
{
    // The child exits through the process's at-exit teardown: it must be a new run of this
    // binary, not a fork of it, which would destroy what the earlier tests registered, among
    // them the logger, whose wake-up condition the parent's writer thread waits on (destroying
    // it, the child waited for ever).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StaticSingletonFactory("b", CreateFirst, DestroyInt);
            StaticSingletonFactory("a", CreateSecond, DestroyInt);
            StaticSingletonFactory("a", CreateFirst, DestroyInt);
            exit(0);
        },
        ::testing::ExitedWithCode(0), "destroy 2\ndestroy 1\n$");
}

}  // namespace
