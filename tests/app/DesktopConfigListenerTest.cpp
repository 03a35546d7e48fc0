// The main window's settings listener over the window's real data objects, headless: the
// process-wide device manager is a fake made on demand, so that a replaced one can be checked.
#include "app/DesktopConfigListener.h"

#include "android/SchemeHandlerAndroid.h"
#include "config/ConfigFile.h"
#include "server/ExporterCSV.h"
#include "server/ServerAPI.h"
#include "settings/AppConfig.h"
#include "tests/support/FakeAndroid.h"
#include "tests/support/FakeServerApp.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/UiTestContext.h"
#include "views/ActiveMetricsPool.h"
#include "views/ChartTimeline.h"
#include "views/MetricBuffer.h"
#include "views/MetricListData.h"

#include <gtest/gtest.h>

namespace {

// maker_ is declared first, so it already exists when deviceManager_ is built from the
// process-wide getter, and that first manager is its one entry, which tests check with made.size()
// == 1. server_ is declared before the pool, list, exporter and Android scheme that are given it.
class DesktopConfigListenerTest : public testing::Test {
protected:
    // Loads the golden file into the process-wide TheAppConfig, so settings changed by one test do
    // not carry into the next.
    DesktopConfigListenerTest()
    {
        // Every test starts from the defaults.
        EXPECT_TRUE(LoadConfigFile(TheAppConfig.root.table,
                                   VEXA_SOURCE_DIR "/tests/settings/golden/VexaOrvella.cfg"));
    }

    // g_averagingInterval is a global that the averaging-interval setting writes to; resetting it
    // keeps one test's value out of the others.
    ~DesktopConfigListenerTest() override { g_averagingInterval = 1.0; }

    // Wires the listener to the fixture's objects. The hand-on callback records each new manager
    // and passes it to the Android scheme, which is how the tests see a replaced manager reach the
    // scheme.
    std::unique_ptr<DesktopConfigListener> Make()
    {
        DesktopConfigListener::Parts parts;
        parts.oscilloscope = oscilloscope_.Get();
        parts.timeline = &timeline_;
        parts.metricList = &metricList_;
        parts.exporter = &exporter_;
        parts.server = &server_;
        parts.android = &android_;
        parts.consoleLogger = &console_;
        parts.deviceManager = &deviceManager_;
        parts.handOnDeviceManager = [this](const DesktopConfigListener::DeviceManagerPtr& m) {
            handedOn_.push_back(m);
            android_.SetDeviceManager(m);
        };
        return std::make_unique<DesktopConfigListener>(std::move(parts));
    }

    // The listener writes a replacement through parts.deviceManager, so this reads the newest
    // manager. The cast holds because each manager here comes from the fake maker.
    test::FakeDeviceManager& Manager() const
    {
        return static_cast<test::FakeDeviceManager&>(*deviceManager_);
    }

    test::FakeDeviceManagerMaker maker_;
    test::UiTestContext ui_;
    UI::Handle<UI::Container> oscilloscope_ = UI::Container::Create({&ui_.Context()});
    ServerAPI server_{0xffffffff};
    ActiveMetricsPool pool_{&server_};
    MetricListData metricList_{&server_, &pool_};
    ChartTimeline timeline_;
    ExporterCSV exporter_{server_};
    // Made with the path "/first/adb"; the tool-move test compares against this first manager at
    // the end.
    DesktopConfigListener::DeviceManagerPtr deviceManager_ =
        Android::GetDeviceManager("/first/adb", true);
    SchemeHandlerAndroid android_{&server_, deviceManager_};
    RecordingLogger console_;
    std::vector<DesktopConfigListener::DeviceManagerPtr> handedOn_;
};

// OnValueChanged(nullptr) applies every window and Android setting at once, but it is expected not
// to rebuild the manager.
TEST_F(DesktopConfigListenerTest, NoVariableAppliesTheWindowSettingsButNotTheTool)
{
    TheAppConfig.perf->SetValue(true);
    TheAppConfig.breakdown_metrics_enabled->SetValue(true);
    TheAppConfig.private_metrics_enabled->SetValue(true);
    TheAppConfig.android.adb_log->SetValue(true);
    TheAppConfig.android.show_all_activities->SetValue(true);
    TheAppConfig.android.workaround_disable_41_vsync->SetValue(false);
    oscilloscope_->SetVisible(false);
    // The listener is built after the settings are changed, so only the explicit call below can
    // apply them.
    const auto listener = Make();
    listener->OnValueChanged(nullptr);

    EXPECT_TRUE(oscilloscope_->IsVisible());
    EXPECT_TRUE(timeline_.IsStackedChartsEnabled());
    EXPECT_TRUE(timeline_.IsPrivateMetricsEnabled());
    EXPECT_EQ(Manager().messageLogger, &console_);
    EXPECT_EQ(Manager().installOptions, 0x57);  // the defaults
    EXPECT_TRUE(Manager().showAllActivities);
    EXPECT_TRUE(android_.IsVsyncControlEnabled());
    // The tool stays: the window's manager is the one it was built with.
    EXPECT_EQ(maker_.made.size(), 1u);
    EXPECT_TRUE(handedOn_.empty());
}

TEST_F(DesktopConfigListenerTest, MovedToolGetsANewManagerWithTheCurrentSettings)
{
    // These settings are set before the listener exists; the checks below show that a rebuilt
    // manager picks them up rather than starting from its own defaults.
    TheAppConfig.android.adb_log->SetValue(true);
    TheAppConfig.android.install_tracing->SetValue(true);
    TheAppConfig.android.install_ccc->SetValue(false);
    TheAppConfig.android.show_all_activities->SetValue(true);
    TheAppConfig.android.workaround_disable_41_vsync->SetValue(true);
    const auto listener = Make();
    const auto first = deviceManager_;

    struct Case {
        const char* name;
        Config::String* setting;
        const wchar_t* value;
        const char* adbPath;
    };
    // The cases run in order and build on each other: the program name is joined to the folder set
    // by the first case, giving /opt/platform-tools/adb2.
    const Case cases[] = {
        {"folder", TheAppConfig.android.adb_dir, L"/opt/platform-tools", "/opt/platform-tools/adb"},
        {"program", TheAppConfig.android.adb_bin, L"adb2", "/opt/platform-tools/adb2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto previous = deviceManager_;
        // Setting the value is all the test does; the listener hears of it and replaces the
        // manager within this call.
        c.setting->SetValue(c.value);

        ASSERT_NE(deviceManager_, previous);
        EXPECT_EQ(maker_.made.back().adbPath, c.adbPath);
        EXPECT_FALSE(maker_.made.back().quiet);
        // &c - cases is the case's index, so after each case exactly one more manager has been
        // handed on.
        ASSERT_EQ(handedOn_.size(), size_t(&c - cases + 1));
        EXPECT_EQ(handedOn_.back(), deviceManager_);
        EXPECT_EQ(android_.GetDeviceManager(), deviceManager_);
        // The new manager is the process-wide one.
        EXPECT_EQ(Android::GetDeviceManager("", true), deviceManager_);
        EXPECT_EQ(Manager().messageLogger, &console_);
        // install_ccc off clears bit 0x1 and install_tracing on sets bit 0x20, the bits the next
        // test pairs with those settings.
        EXPECT_EQ(Manager().installOptions, 0x57 - 0x1 + 0x20);
        EXPECT_TRUE(Manager().showAllActivities);
        // workaround_disable_41_vsync set to true turns vsync control off on the scheme.
        EXPECT_FALSE(android_.IsVsyncControlEnabled());
    }
    EXPECT_NE(deviceManager_, first);
}

// These switches change the current manager in place; the single made manager at the end shows
// that none of them rebuilds it.
TEST_F(DesktopConfigListenerTest, AndroidSwitchesReachTheCurrentManager)
{
    const auto listener = Make();
    listener->OnValueChanged(nullptr);
    auto& android = TheAppConfig.android;

    android.adb_log->SetValue(true);
    EXPECT_EQ(Manager().messageLogger, &console_);
    android.adb_log->SetValue(false);
    // Turning the log off clears the manager's logger back to null.
    EXPECT_EQ(Manager().messageLogger, nullptr);

    struct Case {
        Config::CfgBool* setting;
        int bit;
    };
    const Case cases[] = {
        {android.install_ccc, 0x1},     {android.install_overrides, 0x2},
        {android.install_capture, 0x4}, {android.install_multiframe, 0x8},
        {android.install_pause, 0x10},  {android.install_tracing, 0x20},
        {android.install_qelt, 0x40},
    };
    for (const Case& c : cases) {
        const int before = Manager().installOptions;
        // Each setting is flipped from whatever it holds, so the check that exactly its bit
        // toggles does not depend on its default.
        c.setting->SetValue(!c.setting->Get());
        EXPECT_EQ(Manager().installOptions, before ^ c.bit) << "bit " << c.bit;
    }

    android.show_all_activities->SetValue(true);
    EXPECT_TRUE(Manager().showAllActivities);
    android.workaround_disable_41_vsync->SetValue(false);
    EXPECT_TRUE(android_.IsVsyncControlEnabled());
    android.workaround_disable_41_vsync->SetValue(true);
    EXPECT_FALSE(android_.IsVsyncControlEnabled());
    EXPECT_EQ(maker_.made.size(), 1u);
}

TEST_F(DesktopConfigListenerTest, WindowSwitchesFollowTheirSettings)
{
    const auto listener = Make();
    TheAppConfig.perf->SetValue(true);
    EXPECT_TRUE(oscilloscope_->IsVisible());
    // The perf setting alone decides the oscilloscope's visibility, in both directions.
    TheAppConfig.perf->SetValue(false);
    EXPECT_FALSE(oscilloscope_->IsVisible());

    TheAppConfig.breakdown_metrics_enabled->SetValue(true);
    EXPECT_TRUE(timeline_.IsStackedChartsEnabled());
    TheAppConfig.private_metrics_enabled->SetValue(true);
    EXPECT_TRUE(timeline_.IsPrivateMetricsEnabled());
    TheAppConfig.private_metrics_enabled->SetValue(false);
    EXPECT_FALSE(timeline_.IsPrivateMetricsEnabled());
}

// Only the averaging interval and the capture frame count are acted on at once; other settings
// seen by this listener change nothing it owns.
TEST_F(DesktopConfigListenerTest, ServerSettingsApplyAtOnceAndOthersAreIgnored)
{
    // A fake connection and application are installed and selected first, so a frame count has an
    // application to go to.
    FakeServer connection;
    FakeServerApp app;
    server_.SetServer(&connection);
    server_.OnApplications({ApplicationInfo{7, 70, L"Game", "", 0, nullptr}}, {});
    server_.OnCurrentApplication(7, 70, &app);
    app.averagingIntervals.clear();  // what a selection sends
    app.captureFrameCounts.clear();
    const auto listener = Make();

    TheAppConfig.server.averaging_interval->SetValue(35.0);
    // The interval lands in the global straight away.
    EXPECT_EQ(g_averagingInterval, 35.0);
    EXPECT_TRUE(app.averagingIntervals.empty());  // the server hears of it elsewhere
    TheAppConfig.server.capture_frame_count->SetInt(4);
    // The frame count goes to the selected application as soon as it is set, and only once.
    EXPECT_EQ(app.captureFrameCounts, std::vector<uint32_t>{4});

    // The oscilloscope is hidden first, so the unrelated settings below would show up as a change
    // if the listener reapplied the window settings.
    oscilloscope_->SetVisible(false);
    TheAppConfig.software_update.enabled->SetValue(!TheAppConfig.software_update.enabled->Get());
    TheAppConfig.server.log_stdout->SetValue(true);
    EXPECT_FALSE(oscilloscope_->IsVisible());
    EXPECT_EQ(maker_.made.size(), 1u);
    // Detaches the fake connection, a local that goes before the fixture's server_.
    server_.SetServer(nullptr);
}

// Once the listener is destroyed, later changes reach neither the oscilloscope nor the device
// maker, so it must stop listening when it goes.
TEST_F(DesktopConfigListenerTest, NothingArrivesOnceTheListenerIsGone)
{
    Make().reset();
    oscilloscope_->SetVisible(false);
    TheAppConfig.perf->SetValue(true);
    TheAppConfig.android.adb_bin->SetValue(L"other");
    EXPECT_FALSE(oscilloscope_->IsVisible());
    EXPECT_EQ(maker_.made.size(), 1u);
}

}  // namespace
