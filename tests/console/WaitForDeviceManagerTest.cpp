/*
 * Tests WaitForDeviceManager against a scripted adb and a clock that advances on every reading.
 * Each fixture case restarts the manager, sets the replies to "version" and "devices", and runs
 * the wait. It then checks the device count, how often each command ran, how often adb was killed,
 * and the clock value when the wait ended. A last test uses a fake device manager to check which
 * catalogue key is thrown when adb is missing, or when its version output is too large.
 */
#include "console/WaitForDeviceManager.h"

#include "config/OrvException.h"
#include "tests/support/FakeAndroid.h"
#include "tests/support/ScriptedStream.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

using test::ScriptedReply;

// One second in clock units: the clock counts a million per second.
constexpr uint64_t kSecond = 1'000'000;

// A clock that moves half a second per reading, and gives up on a wait that never ends.
struct SteppingClock {
    uint64_t operator()()
    {
        // Each reading advances half a second, so a wait that polls the clock moves on without
        // real sleeping; e.g. the 40th reading returns 20 s.
        now += kSecond / 2;
        // Throwing past 1000 s turns a wait that would never end into a test error instead of a
        // hang.
        if (now > 1000 * kSecond) throw std::runtime_error("the wait never ended");
        return now;
    }
    uint64_t now = 0;
};

const ScriptedReply kVersion{"Android Debug Bridge version 1.0.41\n"};

struct WaitForDeviceManagerTest : ::testing::Test {
    // Answers "version" and "devices" with these replies.
    void Answer(ScriptedReply version, ScriptedReply devices)
    {
        // The replies are captured by value so they outlive Answer. Any command other than
        // "version" gets the devices reply.
        adb.respond = [=](const std::vector<std::string>& args) {
            return args.at(0) == "version" ? version : devices;
        };
    }
    // Clearing calls, kills and the clock before making a new manager keeps each case's counts and
    // times its own.
    void Restart()
    {
        adb.calls.clear();
        adb.kills = 0;
        clock.now = 0;
        manager = Android::CreateDeviceManager("adb", true);
    }
    uint64_t Wait(uint64_t deadline)
    {
        // std::ref lets every reading advance the fixture's own clock, which the checks read back
        // afterwards.
        return WaitForDeviceManager(*manager, std::ref(clock), 0, deadline);
    }
    size_t Calls(const std::string& args) const
    {
        size_t n = 0;
        // Counts only calls whose whole argument string equals args.
        for (size_t i = 0; i < adb.calls.size(); ++i) n += adb.Args(i) == args;
        return n;
    }

    test::ScriptedAdb adb;
    SteppingClock clock;
    std::shared_ptr<Android::IDeviceManager> manager;
};

TEST_F(WaitForDeviceManagerTest, TheFirstListingEndsTheWaitWhateverItsOutcome)
{
    struct Case {
        const char* name;
        ScriptedReply devices;
        int listed;
        bool untilDeadline;
    };
    // A listing that succeeds or fails ends the wait early. The "slow" reply, the one that never
    // finishes, keeps it going until the deadline. In every row "devices" runs exactly once.
    const Case cases[] = {
        {"listed", {"List of devices attached\nemulator-5554\tdevice\n\n"}, 1, false},
        {"failed", {"error: cannot connect to daemon\n", 1}, 0, false},
        {"slow", {"", 0, true}, 0, true},
    };
    constexpr uint64_t kDeadline = 20 * kSecond;
    for (const Case& c : cases) {
        Restart();
        Answer(kVersion, c.devices);
        const uint64_t end = Wait(kDeadline);
        EXPECT_EQ(manager->GetDevices()->GetCount(), c.listed) << c.name;
        EXPECT_EQ(Calls("devices"), 1u) << c.name;
        // The returned time equals the clock's last reading, so the wait reports when it really
        // stopped.
        EXPECT_EQ(end, clock.now) << c.name;
        if (c.untilDeadline)
            EXPECT_GE(end, kDeadline) << c.name;
        else
            EXPECT_LT(end, 5 * kSecond) << c.name;
    }
}

TEST_F(WaitForDeviceManagerTest, AdbThatHangsOrFailsIsNotFound)
{
    struct Case {
        const char* name;
        ScriptedReply version;
        int kills;
    };
    const Case cases[] = {
        {"hangs", {"", 0, true}, 1},
        {"fails", {"adb: not here\n", 1}, 0},
    };
    for (const Case& c : cases) {
        Restart();
        Answer(c.version, kVersion);
        try {
            // The deadline is far beyond the per-command limit, so only that limit ends a hanging
            // "version" call.
            Wait(1000 * kSecond);
            ADD_FAILURE() << c.name << ": adb counts as found";
        } catch (const OrvExceptionBase& e) {
            EXPECT_STREQ(e.what(), "g_strOrv.clientcmd.unable_find_adb") << c.name;
        }
        EXPECT_EQ(adb.kills, c.kills) << c.name;
        EXPECT_EQ(Calls("devices"), 0u) << c.name;
        // A hanging adb ends at the queue's per-command limit, counted on the clock.
        EXPECT_EQ(clock.now >= 180 * kSecond, c.kills == 1) << c.name;
    }
}

TEST(WaitForDeviceManager, TheFailureSaysWhyAdbIsNotUsed)
{
    struct Case {
        const char* name;
        bool found;
        bool tooLarge;
        const char* failure;  // the catalogue key thrown; empty: none
    };
    const Case cases[] = {
        {"found", true, false, ""},
        {"not found", false, false, "g_strOrv.clientcmd.unable_find_adb"},
        {"version output too large", false, true, "g_strOrv.clientcmd.adb_output_too_large"},
    };
    for (const Case& c : cases) {
        test::CallLog log;
        auto manager = std::make_shared<test::FakeDeviceManager>(log);
        manager->adbFound = c.found;
        manager->adbOutputTooLarge = c.tooLarge;
        std::string thrown;
        try {
            // With the clock fixed at 1 and a zero deadline, only the adbFound and
            // adbOutputTooLarge flags decide whether anything is thrown.
            WaitForDeviceManager(
                *manager, [] { return uint64_t{1}; }, 0, 0);
        } catch (const OrvExceptionBase& e) {
            thrown = e.what();
        }
        EXPECT_EQ(thrown, c.failure) << c.name;
    }
}

}  // namespace
