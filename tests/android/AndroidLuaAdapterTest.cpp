// The Lua table "android" from scripts, over the Android scheme and in-process stand-ins of
// the device manager and the device.
#include "android/AndroidLuaAdapter.h"

#include "android/SchemeHandlerAndroid.h"
#include "server/ConnectionAddress.h"
#include "tests/support/FakeAndroid.h"
#include "tests/support/LuaScriptHost.h"

#include <gtest/gtest.h>

namespace {

using test::CallLog;

// Each test starts with the API bound to the handler. The destructor binds nullptr again, and it
// runs before the members are destroyed, so the script table is detached while the host and the
// handler still exist.
struct AndroidLua : ::testing::Test {
    AndroidLua() { RegisterAndroidLuaApi(host.get(), &handler); }
    ~AndroidLua() override { RegisterAndroidLuaApi(host.get(), nullptr); }

    std::shared_ptr<test::FakeDevice> Connected()
    {
        auto device = manager->AddDevice("emulator-5554");
        device->frequencies = {300000, 600000, 900000};
        handler.Connect(ConnectionAddress::Parse(L"android://"), false);
        device->Initialized();
        calls.clear();
        return device;
    }

    LuaScriptHost host;
    CallLog calls;
    // The manager is built with `calls`, so `calls` must be declared above it: members are
    // constructed in declaration order.
    std::shared_ptr<test::FakeDeviceManager> manager =
        std::make_shared<test::FakeDeviceManager>(calls);
    // Declared last because it takes both `host.server` and `manager`, which must already be
    // built.
    SchemeHandlerAndroid handler{&host.server, manager};
};

TEST_F(AndroidLua, ErrorTexts)
{
    // `registered` chooses whether the API is bound to the handler or to nullptr before the script
    // runs. An empty `error` means the script must succeed.
    struct Case {
        const char* script;
        bool registered;
        std::string error;
    };
    const std::string uninitialised = "Android API is not initialized";
    const std::string noDevice = "No Android device connected.";
    // Unbound cases give the initialisation text even for calls that need no device. Bound cases
    // give the no-device text for every device getter and setter, while `set_install_options` and
    // `get_devicelist` work without a connection.
    const Case cases[] = {
        // The argument count is checked first.
        {"android.set_vsync()", false, "1 parameter expected; got 0"},
        {"android.set_usbcharging(1, 2)", false, "1 parameter expected; got 2"},
        {"android.set_frequencystep(1)", false, "2 parameter expected; got 1"},
        {"android.set_vsync(true)", false, uninitialised},
        {"android.get_devicelist()", false, uninitialised},
        {"android.set_install_options('CCC')", false, uninitialised},
        {"android.set_vsync(true)", true, noDevice},
        {"android.get_vsync()", true, noDevice},
        {"android.get_vsync_async()", true, noDevice},
        {"android.get_vsync_enabled()", true, noDevice},
        {"android.set_usbcharging(false)", true, noDevice},
        {"android.get_usbcharging()", true, noDevice},
        {"android.get_usbcharging_async()", true, noDevice},
        {"android.get_usbcharging_enabled()", true, noDevice},
        {"android.set_frequencystep(0, 1)", true, noDevice},
        {"android.get_frequencystep()", true, noDevice},
        {"android.get_frequencystep_async()", true, noDevice},
        {"android.set_install_options('Capture', 'capture')", true,
         "Unknown install option capture"},
        {"android.set_install_options('CCC', 5)", true,
         "bad argument #2 to 'set_install_options' (string expected, got number)"},
        {"android.get_devicelist()", true, ""},
    };
    for (const Case& c : cases) {
        RegisterAndroidLuaApi(host.get(), c.registered ? &handler : nullptr);
        // The host prefixes a failure with "script:1: ", the script's only line; a script that
        // succeeds returns "".
        EXPECT_EQ(host.Run(c.script), c.error.empty() ? "" : "script:1: " + c.error) << c.script;
    }
    // None of the three `set_install_options` calls above changed the mask: the unbound one and
    // the two with a bad argument all failed.
    EXPECT_EQ(manager->installOptions, 83);  // the refused word changed nothing
}

TEST_F(AndroidLua, DeviceOptionsReachTheDevice)
{
    auto device = Connected();
    device->vsync = true;
    device->stepMin = 1;
    device->stepMax = 2;
    ASSERT_EQ(host.Run(R"(
        for _, v in ipairs({1, 0, 0.5, '0', false}) do android.set_vsync(v) end
        android.set_vsync(nil)
        android.set_usbcharging(true)
        android.set_frequencystep(0, 2)
        android.get_vsync_async() android.get_usbcharging_async() android.get_frequencystep_async()
        local lo, hi = android.get_frequencystep()
        log(android.get_vsync(), android.get_usbcharging(), android.get_vsync_enabled(),
            android.get_usbcharging_enabled(), lo, hi, math.type(lo))
    )"),
              "");
    // Traced from the script: 1 gives 1, 0 gives 0, 0.5 gives 0, the string '0' gives 1, and false
    // and nil give 0. Every write ends in "notify", and each `_async` getter logs one read.
    EXPECT_EQ(calls, (CallLog{"vsync 1 notify", "vsync 0 notify", "vsync 0 notify",
                              "vsync 1 notify", "vsync 0 notify", "vsync 0 notify", "usb 1 notify",
                              "frequency 0 2 notify", "read vsync", "read usb", "read frequency"}));
    // The getters return the values the test set on the device. The step getter turns the integer
    // fields 1 and 2 into Lua floats.
    EXPECT_EQ(host.Log(), "true false false true 1.0 2.0 float");
    // A string step index is refused with Lua's standard argument error rather than converted.
    EXPECT_EQ(host.Run("android.set_frequencystep('low', 2)"),
              "script:1: bad argument #1 to 'set_frequencystep' (number expected, got string)");
}

// The table is zero-based: [0] is the first of the three values and [3] is nil. `#` gives 2
// because Lua's length only counts the keys from 1 up, which are 1 and 2 here.
TEST_F(AndroidLua, FrequenciesAreIndexedFromZero)
{
    Connected();
    ASSERT_EQ(
        host.Run("log(android.frequencies[0], android.frequencies[2], android.frequencies[3], "
                 "#android.frequencies)"),
        "");
    EXPECT_EQ(host.Log(), "300000 900000 nil 2");
}

TEST_F(AndroidLua, ExistingConnectionIsPickedUpAtRegistration)
{
    auto device = Connected();
    // Registering again while a device is already connected fills `android.frequencies` at once;
    // [1] is the second value, 600000.
    RegisterAndroidLuaApi(host.get(), &handler);
    ASSERT_EQ(host.Run("log(android.frequencies[1])"), "");
    EXPECT_EQ(host.Log(), "600000");
}

TEST_F(AndroidLua, OptionValuesAndErrorsReachTheCallbacks)
{
    auto device = Connected();
    // With no script callback defined yet, the option value goes to the console as a "0:" line.
    device->OptionValue(Android::UsbCharging, 4);
    EXPECT_EQ(host.console.Take(), "0:Android device option usb_charging -> 4");

    ASSERT_EQ(
        host.Run("function android.on_option(name, value) log(name, value, math.type(value)) end "
                 "function android.on_error(text) log('error', text) end"),
        "");
    device->OptionValue(Android::FrequencyMax, 2);
    // `NoOption` reaches `on_option` under the name "unknown`", and values arrive as Lua integers.
    // Once the callbacks exist, nothing reaches the console and no error is counted.
    device->OptionValue(Android::NoOption, 0);
    device->Failed("write failed");
    EXPECT_EQ(host.Log(), "frequency_max 2 integer|unknown 0 integer|error write failed");
    EXPECT_EQ(host.console.Take(), "");
    EXPECT_EQ(host.app.errors, 0);
}

TEST_F(AndroidLua, CallbackFailuresAreReported)
{
    auto device = Connected();
    ASSERT_EQ(host.Run("function android.on_option() error('option callback failed') end"), "");
    device->OptionValue(Android::Vsync, 1);
    // A callback that raises is written to the console as a "3:" line with its script location,
    // and counts one application error.
    EXPECT_EQ(host.console.Take(), "3:script:1: option callback failed");
    EXPECT_EQ(host.app.errors, 1);

    // With `android` replaced by a number, the lookup of `on_error` itself fails. That failure is
    // also reported and counted.
    ASSERT_EQ(host.Run("android = 42"), "");
    device->Failed("write failed");
    EXPECT_NE(host.console.Take().find("3:"), std::string::npos);
    EXPECT_EQ(host.app.errors, 2);
}

TEST_F(AndroidLua, DeviceEventsStopWithTheDisconnection)
{
    auto device = Connected();
    ASSERT_EQ(host.Run("function android.on_option(name, value) log(name, value) end"), "");
    handler.Disconnect();
    device->OptionsApplied();  // the disconnection completes: state 1
    // Once the disconnection has completed, option values no longer reach `on_option`.
    device->OptionValue(Android::Vsync, 1);
    EXPECT_EQ(host.Log(), "");
    EXPECT_EQ(host.Run("android.get_vsync()"), "");  // the device stays current
}

TEST_F(AndroidLua, DeviceListIsTheOneBeforeTheRefresh)
{
    // The list holds the devices known when the call is made, as a Lua array from 1 in insertion
    // order. Asking for it triggers one device refresh, the only call logged.
    manager->AddDevice("A1");
    manager->AddDevice("10.0.0.7:5555");
    ASSERT_EQ(host.Run("local list = android.get_devicelist() log(#list, list[1], list[2])"), "");
    EXPECT_EQ(host.Log(), "2 A1 10.0.0.7:5555");
    EXPECT_EQ(calls, (CallLog{"refresh devices"}));
}

TEST_F(AndroidLua, InstallOptionsSetTheMaskAndTheSettings)
{
    struct Case {
        const char* arguments;
        int mask;
        // `mask` is the value expected in the manager, and `settings` the six
        // `cfg.android.install_*` fields in the order the script logs them.
        const char* settings;  // ccc overrides capture multiframe pause tracing
    };
    // Each call replaces the whole mask: the Pause case gives 0x70 with nothing kept from 0x07.
    // QELT sets a mask bit but no settings field, a repeated word counts once (0x20), and no words
    // clear everything.
    const Case cases[] = {
        {"", 0, "false false false false false false"},
        {"'CCC', 'Overrides', 'Capture'", 0x07, "true true true false false false"},
        {"'Pause', 'Trace', 'QELT'", 0x70, "false false false false true true"},
        {"'Trace', 'Trace'", 0x20, "false false false false false true"},
    };
    // The `install_*` fields are written into `cfg.android`, which has to exist first.
    ASSERT_EQ(host.Run("cfg = {android = {}}"), "");
    for (const Case& c : cases) {
        ASSERT_EQ(host.Run(std::string("android.set_install_options(") + c.arguments + ")"), "")
            << c.arguments;
        EXPECT_EQ(manager->installOptions, c.mask) << c.arguments;
        ASSERT_EQ(
            host.Run(
                "local a = cfg.android log(a.install_ccc, a.install_overrides, a.install_capture, "
                "a.install_multiframe, a.install_pause, a.install_tracing)"),
            "");
        EXPECT_EQ(host.Log(), c.settings) << c.arguments;
    }
    // Without a `cfg` table the call still sets the mask, 1 for CCC, and raises no error.
    ASSERT_EQ(host.Run("cfg = nil android.set_install_options('CCC')"), "");  // no settings table
    EXPECT_EQ(manager->installOptions, 1);
}

}  // namespace
