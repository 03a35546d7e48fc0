/*
 * Checks CrashCallbacks' fixed table of eight slots. Add fills the first free slot and refuses a
 * ninth, duplicates are allowed, Remove clears the first matching slot, and RunAll runs the slots
 * in slot order.
 */
#include "Utils/CrashCallbacks.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string g_calls;
// Each Tag gives a distinct function, so callbacks can be told apart by address.
template <char Tag> void Record()
{
    g_calls += Tag;
}

TEST(CrashCallbacksTest, EightSlotsRunInSlotOrder)
{
    g_calls.clear();
    CrashCallbacks::Callback callbacks[] = {Record<'a'>, Record<'b'>, Record<'c'>, Record<'d'>,
                                            Record<'e'>, Record<'f'>, Record<'g'>, Record<'a'>};
    for (auto callback : callbacks) EXPECT_TRUE(CrashCallbacks::Add(callback));
    EXPECT_FALSE(CrashCallbacks::Add(Record<'z'>));  // the ninth
    CrashCallbacks::RunAll();
    EXPECT_EQ(g_calls, "abcdefga");

    // Only the first 'a' slot is cleared; the second stays in the last slot.
    EXPECT_TRUE(CrashCallbacks::Remove(Record<'a'>));  // the first of the two
    EXPECT_FALSE(CrashCallbacks::Remove(Record<'z'>));
    EXPECT_TRUE(CrashCallbacks::Add(Record<'z'>));
    g_calls.clear();
    CrashCallbacks::RunAll();
    // 'z' went into the freed first slot, so it runs first even though it was added last.
    EXPECT_EQ(g_calls, "zbcdefga");

    for (auto callback : {Record<'a'>, Record<'b'>, Record<'c'>, Record<'d'>, Record<'e'>,
                          Record<'f'>, Record<'g'>, Record<'z'>})
        EXPECT_TRUE(CrashCallbacks::Remove(callback));
    g_calls.clear();
    CrashCallbacks::RunAll();
    EXPECT_EQ(g_calls, "");
}

}  // namespace
