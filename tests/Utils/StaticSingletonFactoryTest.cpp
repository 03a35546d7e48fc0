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
