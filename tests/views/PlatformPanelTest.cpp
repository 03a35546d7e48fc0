/*
 * Exercises PlatformPanel, a panel of device controls (a VSync box, a USB charging box and a CPU
 * frequency range slider). The panel stacks only the controls on offer and hides itself when there
 * are none. The fixture connects a SchemeHandlerAndroid to a FakeDeviceManager whose calls land in
 * a CallLog. VSync also follows the server's system info and sends through a RecordingServer.
 * Stack renders the visible controls with their outer tops, and the tests cover offered options,
 * sent choices, read-back values and disconnection.
 */
#include "views/PlatformPanel.h"

#include "android/SchemeHandlerAndroid.h"
#include "server/ConnectionAddress.h"
#include "server/ServerAPI.h"
#include "settings/AppConfig.h"
#include "tests/support/FakeAndroid.h"
#include "tests/support/LuaScriptHost.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/UiTestContext.h"
#include "ui/CheckBox.h"
#include "ui/RangeSlider.h"

#include <gtest/gtest.h>

namespace {

struct Options {
    bool vsync = false;
    bool usb = false;
    std::vector<int> frequencies;  // kHz
    int stepMin = 0;
    int stepMax = 0;
};

class PlatformPanelTest : public testing::Test {
protected:
    PlatformPanelTest()
    {
        // The application is made current before the panel is used, and width 180 fixes the span
        // that each control fills.
        api.SetServer(&wire);
        api.GetClient().OnApplications({ApplicationInfo{1, 100, L"Game", "", 0, nullptr}}, {});
        api.GetClient().OnCurrentApplication(1, 100, &wire);
        panel->SetSize(180, 0);
    }

    // The Android scheme connected to one device with these options, initialised (state 0).
    std::shared_ptr<test::FakeDevice> Connect(const Options& options)
    {
        auto device = manager->AddDevice("emulator-5554");
        device->usbChargingAvailable = options.usb;
        device->frequencies = options.frequencies;
        device->stepMin = options.stepMin;
        device->stepMax = options.stepMax;
        android.SetVsyncControlEnabled(options.vsync);
        android.Connect(ConnectionAddress::Parse(L"android://"), false);
        // Initialization completes the connection, so the state check that follows fails if the
        // device never finished.
        device->Initialized();
        EXPECT_EQ(android.GetState(), CONNECTION_CONNECTED);
        // Drops the calls logged while connecting, so each test sees only its own.
        calls.clear();
        return device;
    }
    void Disconnect(test::FakeDevice& device)
    {
        android.Disconnect();
        device.OptionsApplied();  // the option step of the disconnection
        EXPECT_EQ(android.GetState(), CONNECTION_DISCONNECTED);
    }
    void SystemInfo(const std::vector<SystemInfoEntry>& entries)
    {
        api.GetClient().OnSystemInfo(entries);
    }
    // The visible controls in their order, with their outer top.
    std::string Stack()
    {
        std::string text;
        for (UI::Container* c = panel->GetFirstChild(); c; c = c->GetNextSibling()) {
            // Hidden controls are skipped, so the string lists exactly what the panel offers.
            if (!c->IsVisible()) continue;
            if (!text.empty()) text += "|";
            text +=
                Utf8::FromWide(c->GetText()) + "@" + std::to_string(int(c->GetOuterPosition().y));
        }
        return text;
    }
    UI::CheckBox& Vsync() { return *panel->GetVsyncBox(); }
    UI::CheckBox& Usb() { return *panel->GetUsbChargingBox(); }
    UI::RangeSlider& Slider() { return *panel->GetFrequencySlider(); }

    test::UiTestContext ui;
    test::CallLog calls;
    std::shared_ptr<test::FakeDeviceManager> manager =
        std::make_shared<test::FakeDeviceManager>(calls);
    ServerAPI api{0xFFFFFFFF};
    RecordingServer wire;
    SchemeHandlerAndroid android{&api, manager};
    // The panel is declared last, so ui, api and android, which it is built from, already exist.
    UI::Handle<PlatformPanel> panel = PlatformPanel::Create({&ui.Context()}, &android, &api);
};

TEST_F(PlatformPanelTest, StartsWithEveryControlHidden)
{
    EXPECT_TRUE(panel->IsVisible()) << "the panel keeps the window's default";
    EXPECT_EQ(Stack(), "");
    EXPECT_EQ(Vsync().GetText(), L"VSync");
    EXPECT_EQ(Usb().GetText(), L"USB Charging");
    EXPECT_EQ(Slider().GetText(), L"CPU, MHz");
    EXPECT_FALSE(Vsync().GetShadow());
    EXPECT_FALSE(Usb().GetShadow());
    EXPECT_EQ(panel->GetSprite(UI::Window::kBackgroundLayer), ui.Atlas().Find("ui/list"));
    EXPECT_EQ(panel->GetSprite(UI::Window::kBorderLayer), ui.Atlas().Find("ui/list"));
}

TEST_F(PlatformPanelTest, ADeviceWithOnlyUsbChargingShowsOnlyThatBoxAtTheTop)
{
    ScopedSetting spacing(TheAppConfig.platform_panel.spacing, 7);
    Connect({false, true, {}});
    EXPECT_TRUE(panel->IsVisible());
    EXPECT_EQ(Stack(), "USB Charging@0");
    // Content height is the box plus the spacing of 7 after it; the preferred height adds another
    // 5.
    const float expected = Usb().GetOuterSize().y + 7;
    EXPECT_EQ(panel->GetContentHeight(), expected);
    EXPECT_EQ(panel->GetPreferredSize().y, expected + 5);
    EXPECT_EQ(panel->GetPreferredSize().x, 180);
    EXPECT_EQ(Usb().GetSize().x + Usb().GetBorderLeft() + Usb().GetBorderRight(), 180)
        << "each control spans the panel";
}

TEST_F(PlatformPanelTest, EveryOfferedControlStacksWithSpacingAfterEach)
{
    ScopedSetting spacing(TheAppConfig.platform_panel.spacing, 3);
    Connect({true, true, {300000, 1800000}});
    const int vsync = int(Vsync().GetOuterSize().y);
    const int usb = int(Usb().GetOuterSize().y);
    const int slider = int(Slider().GetOuterSize().y);
    // With spacing 3, the tops are 0, vsync + 3 and vsync + 3 + usb + 3; the content height adds
    // three spacings, 9 in all.
    EXPECT_EQ(Stack(), "VSync@0|USB Charging@" + std::to_string(vsync + 3) + "|CPU, MHz@" +
                           std::to_string(vsync + 3 + usb + 3));
    EXPECT_EQ(panel->GetContentHeight(), float(vsync + usb + slider + 9));
}

TEST_F(PlatformPanelTest, ADeviceOfferingNothingHidesThePanel)
{
    Connect({});
    EXPECT_FALSE(panel->IsVisible());
}

TEST_F(PlatformPanelTest, StepsAreLabelledInWholeMegahertz)
{
    // Four frequencies give steps 0 to 3. Step 1 is 1800 MHz, and step 2's 1999999 kHz divides
    // down to 1999. Step 3's 999 kHz shows as 0.
    Connect({false, false, {300000, 1800000, 1999999, 999}, 1, 2});
    ASSERT_EQ(Slider().GetStepCount() + 1, 4u);
    EXPECT_EQ(Slider().GetLowStep(), 1u);
    EXPECT_EQ(Slider().GetHighStep(), 2u);
    EXPECT_EQ(Slider().GetRightThumb()->GetText(), L"1999") << "the remainder is dropped";
    EXPECT_EQ(Slider().GetLeftThumb()->GetText(), L"1800");
    Slider().SetSelection(3, 3, true, false);
    EXPECT_EQ(Slider().GetRightThumb()->GetText(), L"0");
}

TEST_F(PlatformPanelTest, DeviceControlsSendTheUsersChoiceWithNotification)
{
    auto device = Connect({false, true, {300000, 600000, 900000}});
    Usb().Click();
    EXPECT_TRUE(Usb().IsChecked());
    Slider().SetSelection(1, 2, true, true);  // as a thumb the user moved reports it
    // Each choice reaches the device with its notify flag: USB on as 1, then the slider's steps 1
    // and 2.
    EXPECT_EQ(calls, (test::CallLog{"usb 1 notify", "frequency 1 2 notify"}));
}

TEST_F(PlatformPanelTest, DeviceControlsDoNothingWithoutAConnectedDevice)
{
    auto device = Connect({false, true, {300000, 600000}});
    Disconnect(*device);
    calls.clear();
    // The handlers are called directly, because the panel is hidden and cannot be clicked.
    panel->OnUsbChargingToggled();
    panel->OnFrequencyRangeChanged(0, 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(panel->IsVisible());
}

TEST_F(PlatformPanelTest, ConfirmedOptionValuesMoveTheControls)
{
    // Five frequencies give steps 0 to 4, and the options stated here set the starting thumbs at 0
    // and 4.
    auto device = Connect({true, true, {1, 2, 3, 4, 5}, 0, 4});
    device->OptionValue(Android::FrequencyMin, 2);
    EXPECT_EQ(Slider().GetLowStep(), 2u);
    EXPECT_EQ(Slider().GetHighStep(), 4u) << "option 3 moves only the low thumb";
    device->OptionValue(Android::FrequencyMax, 3);
    EXPECT_EQ(Slider().GetLowStep(), 2u);
    EXPECT_EQ(Slider().GetHighStep(), 3u);
    device->OptionValue(Android::Vsync, 1);
    // A UsbCharging value of 5 checks the box like 1 does; the NoOption message afterwards leaves
    // the box as the preceding 0 set it.
    device->OptionValue(Android::UsbCharging, 5);
    EXPECT_TRUE(Vsync().IsChecked());
    EXPECT_TRUE(Usb().IsChecked());
    device->OptionValue(Android::UsbCharging, 0);
    device->OptionValue(Android::NoOption, 1);
    EXPECT_FALSE(Usb().IsChecked());
    EXPECT_TRUE(calls.empty()) << "nothing is sent back to the device";
}

TEST_F(PlatformPanelTest, AppliedOptionsAreReadBackFromTheDevice)
{
    auto device = Connect({false, true, {1, 2, 3}, 0, 2});
    device->usbCharging = true;
    device->stepMin = 1;
    // The panel rereads availability, state and steps from the device, so usbCharging and stepMin
    // show up without a separate option message.
    device->OptionsApplied();
    EXPECT_TRUE(Usb().IsChecked());
    EXPECT_EQ(Slider().GetLowStep(), 1u);
    EXPECT_TRUE(calls.empty()) << "reading back notifies no control";

    device->usbChargingAvailable = false;  // a failed command made it unavailable
    device->frequencies.clear();
    device->OptionsApplied();
    EXPECT_FALSE(panel->IsVisible());
}

TEST_F(PlatformPanelTest, TheServersVsyncOverrideShowsTheBox)
{
    // The VSyncOvEnabled entry shows the VSync box without any device; OFF leaves it unchecked and
    // ON checks it, while the GPU entry is ignored.
    SystemInfo({{L"GPU", L"Demo"}, {L"VSyncOvEnabled", L"OFF"}});
    EXPECT_TRUE(panel->IsVisible());
    EXPECT_EQ(Stack(), "VSync@0");
    EXPECT_FALSE(Vsync().IsChecked());
    EXPECT_EQ(panel->GetPreferredSize().y,
              Vsync().GetOuterSize().y + TheAppConfig.platform_panel.spacing->GetFloat() + 5);

    SystemInfo({{L"VSyncOvEnabled", L"ON"}});
    EXPECT_TRUE(Vsync().IsChecked());
    EXPECT_EQ(wire.Take("platform"), "") << "showing the server's value sends nothing";
}

TEST_F(PlatformPanelTest, ClickingTheVsyncBoxSendsThePlatformOption)
{
    SystemInfo({{L"VSyncOvEnabled", L"OFF"}});
    Vsync().Click();
    // Each click sends the box's new state as the platform option, 1 and then 0.
    EXPECT_EQ(wire.Take("platform"), "platform 1");
    Vsync().Click();
    EXPECT_EQ(wire.Take("platform"), "platform 0");
}

TEST_F(PlatformPanelTest, AnAndroidDisconnectHidesEvenTheServersOverride)
{
    auto device = Connect({false, true, {}});
    SystemInfo({{L"VSyncOvEnabled", L"OFF"}});
    EXPECT_TRUE(Vsync().IsVisible());
    Disconnect(*device);
    // The disconnect hides the whole panel, VSync box included, although the server had shown it.
    EXPECT_FALSE(panel->IsVisible());
}

TEST_F(PlatformPanelTest, AReconnectionSubscribesToTheNewDevice)
{
    auto first = Connect({false, true, {}});
    Disconnect(*first);
    // Forgetting the first device leaves only the second registered when connecting again.
    manager->devices.clear();
    auto second = Connect({false, false, {100000, 200000}});
    EXPECT_TRUE(panel->IsVisible());
    EXPECT_EQ(Stack(), "CPU, MHz@0");
    first->OptionValue(Android::FrequencyMin, 1);
    EXPECT_EQ(Slider().GetLowStep(), 0u) << "the old device is no longer heard";
    second->OptionValue(Android::FrequencyMin, 1);
    EXPECT_EQ(Slider().GetLowStep(), 1u);
}

}  // namespace
