/*
 * Drives the device manager against a scripted adb that answers "version" with a banner and
 * "devices" with a header plus the fixture's devices text, counting every listing. Each test steps
 * the manager through Update calls, whose argument advances its clock, and compares the ordered
 * event log kept by ManagerEvents. The tests fix the start order (version check, availability,
 * then the first listing), three-second polling, replacement of device objects on a state change,
 * error paths and the process-wide singleton.
 */
#include "android/DeviceManager.h"

#include "tests/support/ScriptedStream.h"

#include <gtest/gtest.h>

namespace {

using Android::IDeviceManager;

// Turns every manager and device callback into a log line, so a test checks a whole event sequence
// and its order with a single vector comparison.
struct ManagerEvents : Android::IDeviceManagerListener, Android::IDeviceListener {
    void OnDeviceListChanged(std::shared_ptr<IDeviceManager>) override { log.push_back("changed"); }
    void OnError(std::shared_ptr<IDeviceManager>, std::string text) override
    {
        log.push_back("error: " + text);
    }
    void OnAdbAvailability(bool found) override
    {
        log.push_back(found ? "adb found" : "adb missing");
    }
    void OnError(std::shared_ptr<Android::IDevice> device, const std::string& text) override
    {
        log.push_back("device " + device->GetSerial() + ": " + text);
    }
    std::vector<std::string> log;
};

struct Manager : ::testing::Test {
    void SetUp() override
    {
        // Only the exact argument lists for version and devices get scripted output; any other
        // command gets a default-constructed reply.
        adb.respond = [this](const std::vector<std::string>& args) -> test::ScriptedReply {
            if (args == std::vector<std::string>{"version"})
                return {"Android Debug Bridge version 1.0.41\n"};
            if (args == std::vector<std::string>{"devices"}) {
                // Counting here lets tests check how many polls actually ran, not just what was
                // announced.
                ++listings;
                return {"List of devices attached\n" + devices};
            }
            return {};
        };
    }
    // The quiet flag decides whether a missing adb also produces an error message.
    void Make(const char* path, bool quiet)
    {
        manager = Android::CreateDeviceManager(path, quiet);
        sub = manager->Subscribe(&events);
    }
    // Copies the manager's list into a vector so tests can compare sizes and the identity of
    // device objects across polls.
    std::vector<std::shared_ptr<Android::IDevice>> Devices()
    {
        auto list = manager->GetDevices();
        std::vector<std::shared_ptr<Android::IDevice>> all;
        for (int i = 0; i < list->GetCount(); ++i) all.push_back(list->GetItem(i));
        return all;
    }

    // Members are destroyed in reverse order, so sub is released first, then manager, and the
    // scripted adb outlives both.
    test::ScriptedAdb adb;
    std::string devices;
    int listings = 0;
    ManagerEvents events;
    std::shared_ptr<IDeviceManager> manager;
    std::unique_ptr<Android::Subscription> sub;
};

// Each Update advances the chain by one step: the first starts the version check, the second
// finishes it and reports availability, the third queues the listing, and the fifth sees it
// finished.
TEST_F(Manager, ConsoleStyleStartReportsAvailabilityThenTheFirstListing)
{
    Make("adb", true);
    manager->Update(0.0);  // starts the version check
    EXPECT_TRUE(events.log.empty());
    manager->Update(0.0);  // completes it: availability on the same call
    EXPECT_EQ(events.log, (std::vector<std::string>{"adb found"}));
    EXPECT_FALSE(manager->IsBusy());
    manager->Update(0.0);  // queues the first listing
    EXPECT_TRUE(manager->IsBusy());
    manager->Update(0.0);
    EXPECT_TRUE(manager->IsBusy());
    manager->Update(0.0);
    EXPECT_FALSE(manager->IsBusy());
    EXPECT_EQ(events.log,
              (std::vector<std::string>{"adb found", "changed"}));  // even with no device
    EXPECT_EQ(listings, 1);
}

// Five updates with zero frame time are enough to finish start-up and the first listing.
TEST_F(Manager, PollsEveryThreeSecondsAndFollowsTheList)
{
    devices = "A1\tdevice\n";
    Make("adb", true);
    for (int i = 0; i < 5; ++i) manager->Update(0.0);
    ASSERT_EQ(Devices().size(), 1u);
    auto first = Devices()[0];
    auto deviceSub = first->Subscribe(&events);
    events.log.clear();

    // Thirty updates of 0.1 second stay below the three-second poll period; the next update
    // crosses it and two more finish the listing.
    for (int i = 0; i < 30; ++i) manager->Update(0.1);  // same list: nothing announced
    EXPECT_EQ(listings, 1);
    manager->Update(0.1);
    manager->Update(0.0);
    manager->Update(0.0);
    EXPECT_EQ(listings, 2);
    EXPECT_TRUE(events.log.empty());
    // An unchanged listing keeps the same device object, so subscriptions made on it stay valid.
    EXPECT_EQ(Devices()[0], first);

    // The old object, still subscribed, reports a lost connection before the manager announces
    // changed.
    devices = "A1\toffline\nA1\toffline\n";  // a state change replaces the object; a twin is one
    for (int i = 0; i < 40; ++i) manager->Update(0.1);
    EXPECT_EQ(events.log, (std::vector<std::string>{"device A1: Connection to Android* device was "
                                                    "lost. Check connection of Android* device "
                                                    "to analysis system and try again.",
                                                    "changed"}));
    ASSERT_EQ(Devices().size(), 1u);
    EXPECT_NE(Devices()[0], first);
    EXPECT_EQ(Devices()[0]->GetState(), "offline");

    events.log.clear();
    // An empty listing drops every device and is announced once.
    devices = "";
    for (int i = 0; i < 40; ++i) manager->Update(0.1);
    EXPECT_EQ(events.log, (std::vector<std::string>{"changed"}));
    EXPECT_TRUE(Devices().empty());
}

TEST_F(Manager, MissingAdbIsReportedUnlessQuiet)
{
    // With an empty path the very first Update reports both availability and the error, since
    // quiet is false.
    Make("", false);
    manager->Update(0.0);
    EXPECT_EQ(events.log,
              (std::vector<std::string>{
                  "adb missing",
                  "error: Android* target profiling is disabled. This may be due to an incorrect "
                  "adb path. Update the adb path in the Settings dialog."}));
    for (int i = 0; i < 10; ++i) manager->Update(1.0);
    EXPECT_EQ(events.log.size(), 2u);  // no polling without adb
    // Without adb no command is ever started, not even the version check.
    EXPECT_TRUE(adb.calls.empty());
    EXPECT_FALSE(manager->IsAdbFound());
}

TEST_F(Manager, FailedListingIsAnErrorAndTheListStays)
{
    devices = "A1\tdevice\n";
    Make("adb", true);
    for (int i = 0; i < 5; ++i) manager->Update(0.0);
    // The queued reply carries adb's output and a nonzero exit code; that output becomes the error
    // text unchanged.
    adb.next = {{"adb: cannot connect to daemon\n", 1}};
    events.log.clear();
    for (int i = 0; i < 32; ++i) manager->Update(0.1);
    EXPECT_EQ(events.log, (std::vector<std::string>{"error: adb: cannot connect to daemon\n"}));
    // A failed poll leaves the previous device list in place and announces no change.
    EXPECT_EQ(Devices().size(), 1u);
}

TEST_F(Manager, SettingsReachTheDevices)
{
    Make("adb", true);
    EXPECT_EQ(manager->GetInstallOptions(), 83);
    manager->SetInstallOptions(0);
    EXPECT_EQ(manager->GetInstallOptions(), 0);
    manager->SetPackageDirectory("/pkg/");
    EXPECT_EQ(manager->GetPackageDirectory(), "/pkg/");
}

// Arguments of later requests are ignored while a manager exists; only after release does a
// request build a new one.
TEST(ManagerSingleton, SecondRequestGetsTheFirstManager)
{
    auto first = Android::GetDeviceManager("", true);
    auto second = Android::GetDeviceManager("/other/adb", false);
    EXPECT_EQ(first, second);
    Android::ReleaseDeviceManager();
    auto third = Android::GetDeviceManager("", true);
    EXPECT_NE(third, first);
    Android::ReleaseDeviceManager();
}

}  // namespace

namespace {

// Four zero-time updates leave the first listing in flight, so the path change happens
// mid-command.
TEST_F(Manager, NewAdbPathStartsAgainEvenWithAListingPending)
{
    Make("adb", true);
    for (int i = 0; i < 4; ++i) manager->Update(0.0);  // the first listing is running
    ASSERT_TRUE(manager->IsBusy());
    manager->SetAdbPath("/other/adb");
    events.log.clear();
    for (int i = 0; i < 10; ++i) manager->Update(1.0);
    // The new path restarts from the version check, so availability and a listing are reported
    // again.
    EXPECT_EQ(events.log, (std::vector<std::string>{"adb found", "changed"}));
    EXPECT_EQ(adb.calls.back(), (std::vector<std::string>{"/other/adb", "devices"}));
}

}  // namespace
