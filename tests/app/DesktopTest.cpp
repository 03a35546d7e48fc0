// The main window over the real server model, exporter, connection manager and views, headless:
// a fake connection scheme plays the connection, a fake device manager the Android tool.
#include "app/Desktop.h"

#include "android/SchemeHandlerAndroid.h"
#include "app/ChartColumn.h"
#include "app/ConnectionDlg.h"
#include "config/ConfigFile.h"
#include "config/Utf8.h"
#include "server/ConnectionManager.h"
#include "server/ExporterCSV.h"
#include "server/LuaRegistry.h"
#include "server/SchemeHandlerTCP.h"
#include "server/ServerAPI.h"
#include "settings/AppConfig.h"
#include "tests/support/FakeAndroid.h"
#include "tests/support/FakeMetricDrag.h"
#include "tests/support/FakeScheme.h"
#include "tests/support/FakeServerApp.h"
#include "tests/support/LuaTestState.h"
#include "tests/support/UiTestContext.h"
#include "ui/KeyCodes.h"
#include "ui/Oscilloscope.h"
#include "ui/WindowManager.h"
#include "views/GraphChart.h"
#include "views/RegionBuffer.h"
#include "views/ScrolledSplitWrapper.h"
#include "views/SideBar.h"
#include "views/StatusBar.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// kWidth is the distance the screens scroll between the connection and monitoring views.
constexpr float kWidth = 1000;
constexpr float kHeight = 700;

// Members build in declaration order: the maker first, so the getter used for android_ yields a
// fake, and server_ before the scheme handlers and exporter that take it. desktop_ is built last,
// in the constructor, once everything it points at exists.
class DesktopTest : public testing::Test {
protected:
    // Loads the default settings and routes both plain and android addresses to the one fake
    // scheme before the desktop is built over them.
    DesktopTest()
    {
        EXPECT_TRUE(LoadConfigFile(TheAppConfig.root.table,
                                   VEXA_SOURCE_DIR "/tests/settings/golden/VexaOrvella.cfg"));
        connection_.RegisterScheme(L"", &scheme_);
        connection_.RegisterScheme(L"android", &scheme_);
        desktop_ = Desktop::Create({&ui_.Context()}, &exporter_, &server_, &connection_, nullptr,
                                   &android_, &tcp_, lua_.get());
        desktop_->SetSize(kWidth, kHeight);
    }

    ~DesktopTest() override
    {
        // The desktop is dropped before the fake server is detached, while every object it points
        // at still exists.
        desktop_.Reset();
        server_.SetServer(nullptr);
    }

    // Connecting leaves the connection pending; the fake scheme's state change is what completes
    // it.
    void Connect(const wchar_t* address)
    {
        connection_.Connect(ConnectionAddress::Parse(address), false);
        scheme_.SetState(CONNECTION_CONNECTED);
    }

    // Offers the game and a second entry, then selects one; NO_APPLICATION clears the selection
    // and passes no application.
    void Select(uint32_t id, uint32_t pid)
    {
        server_.SetServer(&fakeServer_);
        server_.OnApplications({ApplicationInfo{7, 70, L"Game", "", 0, nullptr},
                                ApplicationInfo{8, 0xffffffff, L"Tool", "", 0, nullptr}},
                               {});
        server_.OnCurrentApplication(id, pid, id == NO_APPLICATION ? nullptr : &fakeApp_);
    }

    void Tick(float seconds) { desktop_->OnTick(seconds); }

    test::FakeDeviceManagerMaker maker_;
    test::UiTestContext ui_;
    ServerAPI server_{0xffffffff};
    SchemeHandlerTCP tcp_{server_};
    SchemeHandlerAndroid android_{&server_, Android::GetDeviceManager("adb", true)};
    ExporterCSV exporter_{server_};
    test::FakeScheme scheme_;
    ConnectionManager connection_;
    LuaTestState lua_;
    FakeServer fakeServer_;
    FakeServerApp fakeApp_;
    UI::Handle<Desktop> desktop_;
};

TEST_F(DesktopTest, SelectionSlidesToTheChartsAndBackFromWhereItIs)
{
    // With a slide time of 0.4, a tick of 0.1 covers a quarter of the slide.
    TheAppConfig.slide_time->SetValue(0.4);
    EXPECT_FALSE(desktop_->GetMainContainer().IsEnabled());
    Select(7, 70);
    EXPECT_EQ(desktop_->GetViewState(), Desktop::kSlidingIn);
    EXPECT_TRUE(desktop_->GetMainContainer().IsEnabled());
    EXPECT_EQ(desktop_->GetStatusBar().GetStatusText(), L"Monitoring: Game (VM ID: 70)");

    Tick(0.1f);  // a quarter: eased to 3c^2 - 2c^3
    const float f = 3 * 0.0625f - 2 * 0.015625f;
    // f = 0.15625, so the offset is -floor(156.25 + 0.5) = -156.
    EXPECT_EQ(desktop_->GetScrollOffset().x, -std::floor(f * kWidth + 0.5f));
    // The status bar and the oscilloscope stay where they are on the screen.
    EXPECT_EQ(desktop_->GetStatusBar().GetPosition().x, -desktop_->GetScrollOffset().x);
    EXPECT_EQ(desktop_->GetOscilloscope().GetPosition().x -
                  desktop_->GetOscilloscope().GetBorderLeft(),
              -desktop_->GetScrollOffset().x);

    Select(NO_APPLICATION, 0);  // reverses from a quarter
    EXPECT_EQ(desktop_->GetViewState(), Desktop::kSlidingBack);
    EXPECT_FALSE(desktop_->GetMainContainer().IsEnabled());
    EXPECT_EQ(desktop_->GetStatusBar().GetStatusText(), L"");
    Tick(0.05f);
    // The slide time runs back from 0.1, so one tick of 0.05 leaves 0.05, and the next reaches
    // zero.
    EXPECT_FLOAT_EQ(desktop_->GetSlidePosition(), 0.05f);
    Tick(0.05f);
    EXPECT_EQ(desktop_->GetViewState(), Desktop::kConnectionShown);
    EXPECT_EQ(desktop_->GetScrollOffset().x, 0);

    Select(7, 70);
    // Five ticks of 0.1 are more than the 0.4 slide, so the view ends fully on the charts.
    for (int i = 0; i < 5; ++i) Tick(0.1f);
    EXPECT_EQ(desktop_->GetViewState(), Desktop::kMonitoringShown);
    EXPECT_EQ(desktop_->GetScrollOffset().x, -kWidth);
}

TEST_F(DesktopTest, WithoutASlideTimeTheScreensSwapAtTheNextFrame)
{
    TheAppConfig.slide_time->SetValue(0.0);
    Select(8, 0xffffffff);
    EXPECT_EQ(desktop_->GetStatusBar().GetStatusText(), L"Monitoring: Tool");
    desktop_->OnResized(kWidth, kHeight);  // a layout mid-slide divides by nothing
    // With a zero slide time the offset already sits at the full width before any tick.
    EXPECT_EQ(desktop_->GetScrollOffset().x, -kWidth);
    Tick(0.016f);
    EXPECT_EQ(desktop_->GetViewState(), Desktop::kMonitoringShown);
    EXPECT_EQ(desktop_->GetScrollOffset().x, -kWidth);
    Select(NO_APPLICATION, 0);
    Tick(0.016f);
    EXPECT_EQ(desktop_->GetViewState(), Desktop::kConnectionShown);
    EXPECT_EQ(desktop_->GetScrollOffset().x, 0);
}

TEST_F(DesktopTest, RegionMarksComeBackWithASecondApplication)
{
    Connect(L"127.0.0.1:27072");
    Select(7, 70);
    // The region's first argument is given in nanoseconds, here one second.
    server_.OnRegion(1'000'000'000, "level", true);
    EXPECT_EQ(desktop_->GetRegions()->Count(), 1u);

    desktop_->ReturnToApplicationList();  // forgets the marks and stops receiving
    Select(NO_APPLICATION, 0);
    // Returning to the list clears the marks; the count rising back to 1 below shows the second
    // application's regions are still received.
    EXPECT_EQ(desktop_->GetRegions()->Count(), 0u);
    Select(8, 0xffffffff);
    server_.OnRegion(2'000'000'000, "menu", true);
    EXPECT_EQ(desktop_->GetRegions()->Count(), 1u);
}

TEST_F(DesktopTest, TheApplicationListTakesTheKeysBackOnReturn)
{
    // Disabling the charts' screen drops a focus inside it, and the shortcuts dialog goes with
    // its focus: either way the keys would reach no widget of the connection screen.
    UI::WindowManager& windows = ui_.Context().GetWindowManager();
    Desktop& desktop = *desktop_;
    const struct Case {
        const char* name;
        std::function<void()> focus;
        bool toList;
    } cases[] = {
        {"side bar", [&] { windows.SetFocus(&desktop.GetSideBar()); }, true},
        {"shortcuts dialog", [&] { desktop.OnKeyDown(UI::kKeyF1, UI::kModifierControl); }, true},
        {"nothing", [&] { windows.SetFocus(nullptr); }, true},
        // A focus the user put outside the charts' screen stays.
        {"status bar", [&] { windows.SetFocus(&desktop.GetStatusBar()); }, false},
    };
    Connect(L"127.0.0.1:27072");
    for (const Case& c : cases) {
        Select(7, 70);
        // Ten window-manager ticks of 0.1 give the slide a full second; the assert checks that it
        // has finished.
        for (int i = 0; i < 10; ++i) windows.Tick(0.1f);
        ASSERT_EQ(desktop.GetViewState(), Desktop::kMonitoringShown) << c.name;
        c.focus();
        UI::Container* before = windows.GetFocus();

        desktop.ReturnToApplicationList();
        Select(NO_APPLICATION, 0);
        UI::Container* list = desktop.GetConnectionDialog().GetApplicationList();
        // The first three focuses lie on the charts' screen or nowhere, so the list takes the
        // keys; the status bar's focus is left alone.
        EXPECT_EQ(windows.GetFocus(), c.toList ? list : before) << c.name;
        for (int i = 0; i < 10; ++i) windows.Tick(0.1f);
    }
}

// Each address first shows a connecting status and hides the settings button, then clears the
// status once connected. Loopback names and addresses count as local, and an android address is
// remote.
TEST_F(DesktopTest, ConnectionsMarkRemoteServersAndTheTargetKind)
{
    struct Case {
        const wchar_t* address;
        bool remote;
        const char* kind;
    };
    const Case cases[] = {
        {L"127.0.0.1", false, "tcp"},
        {L"localhost:27072", false, "tcp"},
        {L"::1", false, "tcp"},
        {L"[::1]:27072", false, "tcp"},
        {L"10.0.0.5", true, "tcp"},
        {L"gpu-box.example:27072", true, "tcp"},
        {L"android://R58M12345", true, "android"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.address)));
        connection_.Connect(ConnectionAddress::Parse(c.address), false);
        EXPECT_EQ(desktop_->GetStatusBar().GetStatusText(),
                  L"Connecting to " + ConnectionAddress::Parse(c.address).host);
        EXPECT_FALSE(desktop_->GetSettingsButton().IsVisible());
        scheme_.SetState(CONNECTION_CONNECTED);
        EXPECT_EQ(desktop_->GetStatusBar().GetStatusText(), L"");
        EXPECT_EQ(server_.IsRemoteServer(), c.remote);
        EXPECT_EQ(desktop_->GetTargetKind(), c.kind);
        connection_.Disconnect();
        EXPECT_TRUE(desktop_->GetSettingsButton().IsVisible());
    }
}

// Charts asked for at start are what the first connection shows, also after an attempt that
// failed; from then on a change of target kind restores that kind's preset as always.
TEST_F(DesktopTest, ChartsGivenAtStartAreTheFirstConnectionsOnly)
{
    const ChartList given = {{{L"beta", L""}}, {{L"gamma", L""}}};
    const ChartList androidPreset = ChartColumn::ReadPreset("android");
    // The given charts differ from the tcp preset, so seeing them proves they came from the start
    // list and not the preset.
    ASSERT_NE(ChartColumn::ReadPreset("tcp"), given);
    const auto shown = [&] {
        desktop_->GetChartColumn().SaveCharts("probe");
        return ChartColumn::ReadPreset("probe");
    };

    desktop_->RestoreChartsForFirstConnection(given);
    // This attempt is dropped before it connects, so the given charts are still waiting for the
    // first real connection.
    connection_.Connect(ConnectionAddress::Parse(L"10.0.0.5"), false);
    connection_.Disconnect();
    Connect(L"127.0.0.1");
    EXPECT_EQ(shown(), given);
    connection_.Disconnect();
    EXPECT_EQ(ChartColumn::ReadPreset("tcp"), given) << "saved as the first kind's preset";
    Connect(L"android://R58M12345");
    // A new target kind restores that kind's own preset.
    EXPECT_EQ(shown(), androidPreset);
    connection_.Disconnect();
    Connect(L"127.0.0.1");
    EXPECT_EQ(shown(), given);
    // Removes the probe preset written by shown(), so it does not stay in the shared config.
    TheAppConfig.presets->RemoveName("probe");
}

TEST_F(DesktopTest, AMovedToolReachesTheWindowTheSchemeAndItsOptions)
{
    TheAppConfig.android.adb_log->SetValue(true);
    TheAppConfig.android.adb_bin->SetValue(L"adb-new");
    // Changing adb_bin replaces the manager made when the fixture was built, so the maker holds
    // two. The new one reaches the desktop and the Android scheme and carries the log and the
    // default options.
    ASSERT_EQ(maker_.made.size(), 2u);
    EXPECT_EQ(maker_.made.back().adbPath, "adb-new");
    EXPECT_EQ(desktop_->GetDeviceManager(), maker_.made.back().manager);
    EXPECT_EQ(android_.GetDeviceManager(), maker_.made.back().manager);
    EXPECT_NE(maker_.made.back().manager->messageLogger, nullptr);
    EXPECT_EQ(maker_.made.back().manager->installOptions, 0x57);
}

TEST_F(DesktopTest, TheWindowsRegistryEntriesGoWithIt)
{
    lua_State* L = lua_.get();
    const char* const intoWindow[] = {"STATUS", "CONSOLE", "CONSOLELOG"};
    // The window puts these entries into the Lua registry while it lives.
    for (const char* entry : intoWindow) EXPECT_NE(LuaRegistryPointer<void>(L, entry), nullptr);
    EXPECT_EQ(LuaRegistryPointer<ISchemeHandler>(L, "CONNECTION"), &connection_);
    // Lua errors reach the window's console until it goes.
    EXPECT_EQ(lua_.Run("async.thread(function() async.sleep(0.01) error('late') end)"), "");
    // 0.02 seconds passes the script's 0.01-second sleep, so its error is raised during this tick.
    Tick(0.02f);
    const UI::ConsoleBuffer& console = desktop_->GetConsoleBuffer();
    ASSERT_GT(console.LineCount(), 0u);
    EXPECT_NE(std::wstring(console.LineText(console.LineCount() - 1)).find(L"late"),
              std::wstring::npos);

    desktop_.Reset();
    // Resetting the desktop clears its registry entries, so scripts can no longer reach a window
    // that is gone.
    for (const char* entry : intoWindow) EXPECT_EQ(LuaRegistryPointer<void>(L, entry), nullptr);
}

TEST_F(DesktopTest, ActionsPauseTheChartsAndShareOneStatusEntry)
{
    Select(7, 70);
    // Entries carry the wire's action ids: 0 the frame capture, 1 the trace capture.
    constexpr uint64_t kAvailable = uint64_t(1) << 32, kActive = uint64_t(3) << 32;
    server_.OnActionStates({kActive | 0});
    EXPECT_TRUE(desktop_->GetTimeline().IsPaused());
    EXPECT_EQ(desktop_->GetStatusBar().GetStatusText(), L"Frame capture in progress.");
    server_.OnActionStates({kAvailable | 0, kActive | 1});
    // Only the frame capture pauses the timeline; an active trace capture changes the status text
    // but not the pause.
    EXPECT_FALSE(desktop_->GetTimeline().IsPaused());
    EXPECT_EQ(desktop_->GetStatusBar().GetStatusText(), L"Trace capture in progress.");
    server_.OnActionStates({kAvailable | 1});
    // With no action active, the status falls back to the monitoring line.
    EXPECT_EQ(desktop_->GetStatusBar().GetStatusText(), L"Monitoring: Game (VM ID: 70)");
}

// A hotkey whose script fails (Ctrl+Shift+P, here running a pause action that raises an error)
// shows the error's own text on the status bar with the error icon, and Lua's full text, with
// the hotkey's chunk name and line, once in the console.
TEST_F(DesktopTest, AFailingHotkeyShowsOnTheStatusBarAndOnceInTheConsole)
{
    // As the server's binding refuses an action it does not offer: at the caller's line.
    ASSERT_EQ(lua_.Run("actions = {pause = {run = function() "
                       "error('Action not available', 2) end}}"),
              "");
    ASSERT_TRUE(desktop_->OnKeyDown('P', UI::kModifierShift | UI::kModifierControl));
    const std::wstring message = L"Action not available";
    const std::wstring full = L"[string \"Ctrl+Shift+P\"]:1: " + message;
    std::vector<std::wstring> shown;
    for (const StatusBar::StatusLine& line : desktop_->GetStatusBar().GetQueue()) {
        // Skips blank lines and lines without an icon, keeping only the error entries.
        if (line.text.empty() || line.icon == -1) continue;
        // The bar's lines keep the blank after their last word.
        shown.push_back(line.text.substr(0, line.text.find_last_not_of(L' ') + 1));
        EXPECT_EQ(line.icon, ui_.Atlas().Find("orv/icon/error"));
    }
    // The status bar shows the message once, without Lua's chunk name and line.
    EXPECT_EQ(shown, std::vector<std::wstring>{message});
    const UI::ConsoleBuffer& console = desktop_->GetConsoleBuffer();
    std::vector<std::wstring> printed;
    for (uint32_t i = 0; i < console.LineCount(); ++i) {
        const std::wstring text = console.LineText(i);
        if (text.find(message) == std::wstring::npos) continue;
        printed.push_back(text);
        EXPECT_EQ(console.LineColorIndex(i), 3u);
    }
    // The console prints the full text once, with the hotkey's chunk name and line.
    EXPECT_EQ(printed, std::vector<std::wstring>{full});
}

// Esc is how a user calls a drag off: over the monitoring screen it ends the drag (no drop, the
// charts' prompt gone) and leaves the application selected.
TEST_F(DesktopTest, EscDuringADragEndsTheDragOnly)
{
    UI::WindowManager& windows = ui_.Context().GetWindowManager();
    // The desktop must be the window manager's root so that mouse and key events reach its charts.
    windows.SetRoot(desktop_.Get());
    Connect(L"127.0.0.1:27072");
    Select(7, 70);
    for (int i = 0; i < 10; ++i) windows.Tick(0.1f);
    ASSERT_EQ(desktop_->GetViewState(), Desktop::kMonitoringShown);
    const ChartColumn& column = desktop_->GetChartColumn();
    const UI::Grid& grid = column.GetWrapper()->GetGrid();
    // The chart grid's top-left cell is the graph chart the drag will hover.
    auto* chart = static_cast<GraphChart*>(grid.GetCell(0, 0));
    ASSERT_NE(chart, nullptr);

    windows.StartDrag(
        std::make_unique<test::FakeMetricDrag>(std::vector<std::shared_ptr<test::FakeMetricBuffer>>{
            std::make_shared<test::FakeMetricBuffer>(L"metric.dragged")}));
    const UI::Vec2 onChart = chart->GetOriginRelativeTo(nullptr);
    // Moves the pointer to the chart's centre in screen coordinates; the following tick turns the
    // chart's drag state on.
    windows.OnMouse(UI::kMouseMove, onChart.x + chart->GetSize().x / 2,
                    onChart.y + chart->GetSize().y / 2, 0);
    windows.Tick(0.1f);
    ASSERT_TRUE(chart->IsDragActive());
    ASSERT_GE(column.GetPromptPulseTime(), 0);

    // A full key press as the window manager receives one: down, char, then up.
    windows.OnKey(UI::kKeyEscape, 0, UI::kKeyEventDown);
    windows.OnKey(UI::kKeyEscape, 0, UI::kKeyEventChar);
    windows.OnKey(UI::kKeyEscape, 0, UI::kKeyEventUp);
    EXPECT_EQ(windows.GetDragEntity(), nullptr);
    EXPECT_FALSE(chart->IsDragActive());
    EXPECT_LT(column.GetPromptPulseTime(), 0);
    // The fake server saw no selection change, so the application stays selected.
    EXPECT_EQ(fakeServer_.selections, std::vector<uint32_t>{}) << "the application deselected";
    for (int i = 0; i < 10; ++i) windows.Tick(0.1f);
    EXPECT_EQ(desktop_->GetViewState(), Desktop::kMonitoringShown);
    // Clears the root before the fixture resets the desktop.
    windows.SetRoot(nullptr);
}

}  // namespace
