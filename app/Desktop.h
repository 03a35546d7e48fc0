#pragma once
// The root widget of the program's window. It lays out two screens side by side and slides
// between them: the connection screen (the connection dialog) and, one window width to its
// right, the monitoring screen (the tool bar above the side bar and the chart column). The
// status bar along the top, the self-performance oscilloscope and the scripting console stay
// put while the screens move. The window owns the data the views share (the metric buffers,
// the metric list, the chart timeline, the region marks), follows the server, the connection
// and the CSV exporter, and drives the charts' per-frame work from its tick. Main thread only.
#include "ServerAPI/IConnectionStatusListener.h"
#include "ServerAPI/IMessageLogger.h"
#include "ServerAPI/IServerListener.h"
#include "ServerAPI/Subscription.h"
#include "app/ChartList.h"
#include "app/DesktopKeys.h"
#include "app/ScriptConsole.h"
#include "server/IExporterCSVListener.h"
#include "ui/ConsoleBuffer.h"
#include "ui/Container.h"
#include "views/ActiveMetricsPool.h"
#include "views/ChartTimeline.h"
#include "views/HotkeyManager.h"
#include "views/MetricListData.h"

#include <lua.hpp>
#include <memory>
#include <string>

class ChartColumn;
class ConnectionDlg;
class ConnectionManager;
class DesktopConfigListener;
class ExporterCSV;
class OrvRemoteApp;
class RegionBuffer;
class SchemeHandlerAndroid;
class SchemeHandlerTCP;
class ScrolledSplitWrapper;
class ServerAPI;
class SettingsDialog;
class SideBar;
class StatusBar;
class ToolBar;

namespace Android {
class IDeviceManager;
}
namespace UI {
class Console;
class Grid;
class ImageButton;
class Oscilloscope;
class TickSubscription;
}  // namespace UI

// The window's bounded wide formatter: -1 for a null buffer or format; otherwise the C
// library's result, with a terminating zero in the buffer's last element whatever happened.
int FormatWide(wchar_t* buffer, size_t capacity, const wchar_t* format, ...);

class Desktop : public UI::Container,
                public IServerListener,
                public IConnectionStatusListener,
                public IHotkeyCallback,
                public IExporterCSVListener {
public:
    // The slide between the two screens.
    enum ViewState : int {
        kConnectionShown = 0,
        kSlidingIn = 1,
        kSlidingBack = 2,
        kMonitoringShown = 3,
    };

    static constexpr float kStatusBarHeight = 22;
    static constexpr uint32_t kConsoleColumns = 100;
    static constexpr uint32_t kConsoleLines = 1000;

    // Everything but the allocation record is borrowed and outlives the window.
    static UI::Handle<Desktop> Create(const UI::AllocationInfo& alloc, ExporterCSV* exporter,
                                      ServerAPI* server, ConnectionManager* connection,
                                      OrvRemoteApp* app, SchemeHandlerAndroid* android,
                                      SchemeHandlerTCP* tcp, lua_State* L);
    Desktop(const UI::AllocationInfo& alloc, ExporterCSV* exporter, ServerAPI* server,
            ConnectionManager* connection, OrvRemoteApp* app, SchemeHandlerAndroid* android,
            SchemeHandlerTCP* tcp, lua_State* L);

    // From now on every change of the application list selects the "System View".
    void SetAutoSelectSystemView() { autoSelect_ = true; }
    // The charts of the column; replaces every chart.
    void RestoreCharts(const ChartList& charts);
    // Charts the user asked for at start: they replace every chart, and the first connection
    // keeps them instead of restoring its kind's preset.
    void RestoreChartsForFirstConnection(const ChartList& charts);
    // Stores the open charts under the current target kind.
    void SaveCharts();
    // Makes the scripting console (hidden until toggled), or removes it.
    void EnableConsole(bool on);
    // Runs a Lua text as the console would; every tool-bar button goes through here.
    void RunScript(const char* text);

    // The tool bar's return button and Esc: forgets the region marks and deselects the
    // application.
    void ReturnToApplicationList();
    // The settings button and Ctrl+F1: opens the settings dialog, or closes an open one.
    void OpenSettings();
    void OnSettingsClosed(int result);

    // A transient status-bar message (level as IMessageLogger).
    void Log(const std::wstring& text, int level);
    // One about the connection being made, shown beside the badges it brings.
    void LogBesideBadges(const std::wstring& text, int level);
    // The connection screen's new-version notice; version in UTF-8.
    void ShowUpdateNotice(const std::string& version, const std::string& location);
    void HideUpdateNotice();

    // IServerListener
    void OnSelectedApplicationChanged() override;
    void OnMessage(const std::wstring& text, int level) override;
    void OnActionsChanged() override;
    void OnApplicationsChanged() override;
    // IConnectionStatusListener
    void OnConnectionStateChanged() override;
    // IHotkeyCallback: runs the hotkey's Lua text.
    void OnHotkey(Config::IVar& entry, const char* hotkey) override;
    // IExporterCSVListener
    void OnExporterStateChanged() override;

    // UI::Container
    bool AcceptsDrag(UI::DragDropEntity& entity) override;
    void OnDragMove(UI::DragDropEntity& entity, float x, float y) override;
    void OnDragEnd() override;
    // The fixed keys, the hidden console key sequence, then the user's hotkeys.
    bool OnKeyDown(int key, int modifiers) override;
    void OnResized(float width, float height) override;
    void OnTick(float seconds) override;

    // What the window holds, for its owner and its tests.
    ViewState GetViewState() const { return viewState_; }
    float GetSlidePosition() const { return slidePosition_; }
    StatusBar& GetStatusBar() const { return *statusBar_; }
    ConnectionDlg& GetConnectionDialog() const { return *connectionDialog_; }
    SideBar& GetSideBar() const { return *sideBar_; }
    ChartColumn& GetChartColumn() const { return *chartColumn_; }
    UI::Container& GetMainContainer() const { return *mainContainer_; }
    UI::Oscilloscope& GetOscilloscope() const { return *oscilloscope_; }
    UI::ImageButton& GetSettingsButton() const { return *settingsButton_; }
    const UI::ConsoleBuffer& GetConsoleBuffer() const { return consoleBuffer_; }
    ChartTimeline& GetTimeline() { return timeline_; }
    const std::shared_ptr<RegionBuffer>& GetRegions() const { return regions_; }
    const std::shared_ptr<Android::IDeviceManager>& GetDeviceManager() const
    {
        return deviceManager_;
    }
    const std::string& GetTargetKind() const { return targetKind_; }
    bool IsAutoSelectSystemView() const { return autoSelect_; }
    bool IsConsoleEnabled() const { return scriptConsole_.GetConsole() != nullptr; }

protected:
    ~Desktop() override;

private:
    void CreateParts(const UI::AllocationInfo& alloc);
    void BindToolBar();
    void LayOutSplitter();
    void LayOutColumns();
    void Subscribe();
    void SetRegistryEntries(bool set);
    void LaySlide();
    void StepSlide(float seconds);
    void TracePerformance(float seconds);
    void ShowAdbState();
    void ShowActionStatus(bool active, bool& shown, const std::wstring& text);
    DesktopKeyState GetKeyState() const;
    // Ctrl+F1 on the monitoring screen: the "Keyboard Shortcuts" dialog opens or closes.
    void ToggleShortcuts();
    void HandOnDeviceManager(const std::shared_ptr<Android::IDeviceManager>& manager);

    // Deleted after every part it reaches.
    std::unique_ptr<DesktopConfigListener> configListener_;
    UI::ConsoleBuffer consoleBuffer_{kConsoleColumns, kConsoleLines};
    ScriptConsole scriptConsole_;
    OrvRemoteApp* app_;
    ExporterCSV* exporter_;
    ServerAPI* server_;
    ConnectionManager* connection_;
    ActiveMetricsPool metricsPool_;
    MetricListData metricList_;
    ChartTimeline timeline_;
    std::shared_ptr<RegionBuffer> regions_;
    // Widgets, in order of creation; released in reverse.
    UI::Handle<UI::Container> mainContainer_;
    UI::Handle<UI::Grid> splitterGrid_;
    std::unique_ptr<ChartColumn> chartColumn_;
    UI::Handle<SideBar> sideBar_;
    UI::Handle<UI::Grid> layoutGrid_;
    UI::Handle<UI::Oscilloscope> oscilloscope_;
    UI::WeakHandle hotkeysDialog_;
    UI::Handle<SettingsDialog> settingsDialog_;
    UI::Handle<UI::ImageButton> settingsButton_;
    UI::Handle<StatusBar> statusBar_;
    UI::Handle<ConnectionDlg> connectionDialog_;
    UI::Handle<ToolBar> toolBar_;
    SchemeHandlerAndroid* android_;
    SchemeHandlerTCP* tcp_;
    std::shared_ptr<Android::IDeviceManager> deviceManager_;
    std::string targetKind_;  // empty until the first connection, then "tcp" or "android"
    bool keepChartsAtFirstConnection_ = false;
    bool autoSelect_ = false;
    bool adbStateShown_ = true;
    bool captureStatusShown_ = false;
    bool traceStatusShown_ = false;
    std::unique_ptr<UI::TickSubscription> tick_;
    std::unique_ptr<Subscription> serverSubscription_;
    std::unique_ptr<Subscription> connectionSubscription_;
    std::unique_ptr<Subscription> exporterSubscription_;
    lua_State* L_;
    float labelTimer_ = 0;
    float slidePosition_ = 0;
    ViewState viewState_ = kConnectionShown;
};
