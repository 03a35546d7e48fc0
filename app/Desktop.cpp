/*
 * Builds the profiler's main window and keeps it in step with the exporter, the connection manager
 * and the server. CreateParts puts two screens side by side. The connection dialog sits at x 0.
 * The main container, holding the tool bar, side bar and chart column, sits one window width to
 * the right. LaySlide scrolls between the two screens according to viewState_ and slidePosition_,
 * which OnSelectedApplicationChanged sets and each OnTick advances. The constructor has to create
 * the parts before it subscribes or writes the Lua registry entries. The destructor undoes those
 * steps in reverse so that no callback or script reaches a widget that is being torn down.
 */
#include "app/Desktop.h"

#include "android/IDeviceManager.h"
#include "android/SchemeHandlerAndroid.h"
#include "app/ChartColumn.h"
#include "app/ConnectionDlg.h"
#include "app/DesktopConfigListener.h"
#include "app/MyConsoleHistory.h"
#include "app/OrvRemoteApp.h"
#include "config/MessageCatalogue.h"
#include "config/Utf8.h"
#include "server/ConnectionAddress.h"
#include "server/ConnectionManager.h"
#include "server/ExporterCSV.h"
#include "server/LuaAsync.h"
#include "server/LuaDispatch.h"
#include "server/LuaRegistry.h"
#include "server/SchemeHandlerTCP.h"
#include "server/ServerAPI.h"
#include "settings/AppConfig.h"
#include "ui/Console.h"
#include "ui/FontRegistry.h"
#include "ui/Grid.h"
#include "ui/ISystemLayer.h"
#include "ui/ImageButton.h"
#include "ui/Oscilloscope.h"
#include "ui/SpriteAtlas.h"
#include "ui/WindowManager.h"
#include "views/HotkeysDisplay.h"
#include "views/MetricBuffer.h"
#include "views/RegionBuffer.h"
#include "views/ScrolledSplitWrapper.h"
#include "views/SettingsDialog.h"
#include "views/SideBar.h"
#include "views/StatusBar.h"
#include "views/ToolBar.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cwchar>
#include <utility>

namespace {

// The tool bar buttons take their sprite as a background layer. ShowAdbState uses kAllFromSprite
// for the settings button instead.
constexpr int kSpriteFlags = UI::Window::kBackgroundLayer | UI::Window::kSetSprite;
// The server's actions by index.
constexpr uint32_t kPauseAction = 0;
constexpr uint32_t kFrameCaptureAction = 2;
constexpr uint32_t kTraceCaptureAction = 3;

// Looks the name up in the window's own sprite atlas and sets frame 0 with the given flags.
void SetSprite(UI::Window& window, const char* name, int flags)
{
    window.SetSprite(window.GetSpriteAtlas().Find(name), 0, flags);
}

// Eased 0 to 1 over the slide; a slide without a positive duration is already over.
float SlideFraction(Desktop::ViewState state, float position, float duration)
{
    switch (state) {
    case Desktop::kConnectionShown:
        return 0;
    case Desktop::kMonitoringShown:
        return 1;
    case Desktop::kSlidingIn:
    case Desktop::kSlidingBack:
        break;
    }
    // The negated test also catches a NaN duration. A slide in then counts as finished (1) and a
    // slide back as finished (0), with no division by zero.
    if (!(duration > 0)) return state == Desktop::kSlidingIn ? 1.0f : 0.0f;
    // StepSlide clamps the position only against the duration in force at that step. If slide_time
    // is lowered mid-slide, the position can lie beyond the new duration, so the fraction is held
    // to [0, 1].
    const float c = std::clamp(position / duration, 0.0f, 1.0f);
    // Smoothstep easing. With duration 0.5 and position 0.125, c is 0.25, giving 0.1875 - 0.03125
    // = 0.15625. At position 0.25, c is 0.5 and the result is 0.5.
    return 3 * c * c - 2 * c * c * c;
}

}  // namespace

// Returns -1 without touching the buffer when the buffer or format is null or the capacity is 0.
// Otherwise it returns vswprintf's result, which is negative when the text does not fit or cannot
// be encoded.
int FormatWide(wchar_t* buffer, size_t capacity, const wchar_t* format, ...)
{
    if (!buffer || !format || capacity == 0) return -1;
    va_list arguments;
    va_start(arguments, format);
    const int result = std::vswprintf(buffer, capacity, format, arguments);
    va_end(arguments);
    // On failure vswprintf leaves the buffer's contents unspecified, so the last slot is always
    // set to a terminator. The caller can then print the buffer whatever the result.
    buffer[capacity - 1] = 0;
    return result;
}

UI::Handle<Desktop> Desktop::Create(const UI::AllocationInfo& alloc, ExporterCSV* exporter,
                                    ServerAPI* server, ConnectionManager* connection,
                                    OrvRemoteApp* app, SchemeHandlerAndroid* android,
                                    SchemeHandlerTCP* tcp, lua_State* L)
{
    return UI::MakeHandle<Desktop>(alloc, exporter, server, connection, app, android, tcp, L);
}

// Members are built in declaration order. The console gets the Lua state and the console buffer,
// the metric list gets a pointer to the pool built just before it, and the device manager is read
// from the Android handler. That handler is dereferenced here, so it must not be null.
Desktop::Desktop(const UI::AllocationInfo& alloc, ExporterCSV* exporter, ServerAPI* server,
                 ConnectionManager* connection, OrvRemoteApp* app, SchemeHandlerAndroid* android,
                 SchemeHandlerTCP* tcp, lua_State* L)
    : UI::Container(alloc),
      scriptConsole_(L, consoleBuffer_),
      app_(app),
      exporter_(exporter),
      server_(server),
      connection_(connection),
      metricsPool_(server),
      metricList_(server, &metricsPool_),
      regions_(std::make_shared<RegionBuffer>(server)),
      android_(android),
      tcp_(tcp),
      deviceManager_(android->GetDeviceManager()),
      L_(L)
{
    // Everything below dereferences the status bar, tool bar, oscilloscope and connection dialog,
    // so the parts must exist first.
    CreateParts(alloc);

    statusBar_->SetNextLogger(&scriptConsole_.GetLogger());
    statusBar_->SetFont(GetFontRegistry().Find("ui/font/main_unicode"));
    TheAppConfig.last_run_version->SetValue(kAppBuildVersion);
    exporter_->SetMessageLogger(statusBar_.Get());
    BindToolBar();
    // Called once with no notification so the capture and pause buttons, the timeline's paused
    // state and metric recording match the server's actions from the start.
    OnActionsChanged();
    oscilloscope_->SetTraceCount(1);
    oscilloscope_->SetPopup(true);

    DesktopConfigListener::Parts parts;
    parts.oscilloscope = oscilloscope_.Get();
    parts.timeline = &timeline_;
    parts.metricList = &metricList_;
    parts.exporter = exporter_;
    parts.server = server_;
    parts.android = android_;
    parts.consoleLogger = &scriptConsole_.GetLogger();
    parts.deviceManager = &deviceManager_;
    parts.handOnDeviceManager = [this](const auto& manager) { HandOnDeviceManager(manager); };
    // The listener gets pointers into this window and a callback that forwards a new device
    // manager to the app, the Android handler and the dialog.
    configListener_ = std::make_unique<DesktopConfigListener>(std::move(parts));
    // Called with no variable before any change is reported.
    configListener_->OnValueChanged(nullptr);

    mainContainer_->SetText(L"main container");
    sideBar_->SetText(L"Left Side Bar");
    // The chart column starts from an empty list. OnConnectionStateChanged loads the preset for
    // the target kind on connection, unless RestoreChartsForFirstConnection has set charts to
    // keep.
    RestoreCharts({});
    LayOutColumns();
    // Must come before LayOutSplitter, which caps the tool bar's row at its preferred height plus
    // borders.
    toolBar_->SetPreferredSize(0, TheAppConfig.toolbar.height->GetFloat());
    LayOutSplitter();
    // Subscribe runs OnExporterStateChanged at once, which needs the tool bar and the server. The
    // tick subscription comes last.
    Subscribe();
    // The charts' screen stays disabled until OnSelectedApplicationChanged sees a selected
    // application.
    mainContainer_->SetEnabled(false);
    timeline_.UpdateChartLabels();
    toolBar_->GetReadOut().UpdateText(nullptr);
    // The dialog starts with the manager the Android handler had at construction.
    // HandOnDeviceManager replaces it later.
    connectionDialog_->SetDeviceManager(deviceManager_);
    AddChild(settingsButton_);  // to the end: drawn last, above the connection dialog
    settingsButton_->ClickCallback = [this] { OpenSettings(); };
    scriptConsole_.LoadAutocompleteScript();
    SetRegistryEntries(true);
    // The tool bar read-out shows the frame rate buffer from the same pool as the charts.
    toolBar_->GetReadOut().SetMetric(metricsPool_.GetBuffer(L"metric.hud.frame_rate", L"FPS"),
                                     server_);

    // Settings that the constructor applies once at startup.
    g_averagingInterval = TheAppConfig.server.averaging_interval->GetInRange();
    const bool breakdown = TheAppConfig.breakdown_metrics_enabled->Get();
    timeline_.SetStackedChartsEnabled(breakdown);
    metricList_.SetBreakdownMetricsEnabled(breakdown);
    android_->SetVoltageFile(TheAppConfig.server.voltage_file->GetValue());
    android_->SetCurrentFile(TheAppConfig.server.current_file->GetValue());
    server_->SetCaptureFrameCount(
        static_cast<uint32_t>(TheAppConfig.server.capture_frame_count->GetInt()));
}

// Children draw in the order they are added, so the dialog lies above the main container and the
// status bar. The settings button is added again later to move it to the end. The status bar is
// created before the dialog because the dialog keeps its pointer, and the status bar must outlive
// the dialog.
void Desktop::CreateParts(const UI::AllocationInfo& alloc)
{
    mainContainer_ = UI::Container::Create(alloc);
    AddChild(mainContainer_);
    splitterGrid_ = UI::Grid::Create(alloc);
    mainContainer_->AddChild(splitterGrid_);
    chartColumn_ = std::make_unique<ChartColumn>(alloc, timeline_, metricsPool_, regions_);
    mainContainer_->AddChild(chartColumn_->GetWrapper());
    sideBar_ = SideBar::Create(alloc, &metricList_, server_, android_);
    mainContainer_->AddChild(sideBar_);
    layoutGrid_ = UI::Grid::Create(alloc);
    mainContainer_->AddChild(layoutGrid_);
    oscilloscope_ = UI::Oscilloscope::Create(alloc, 10, 200, 300, 70);
    AddChild(oscilloscope_);
    settingsButton_ = UI::ImageButton::Create(alloc, "orv/button/settings", 0, 0);
    AddChild(settingsButton_);
    statusBar_ = StatusBar::Create(alloc, server_, android_, tcp_);
    AddChild(statusBar_);
    connectionDialog_ = ConnectionDlg::Create(alloc, server_, connection_, statusBar_.Get());
    AddChild(connectionDialog_);
    toolBar_ = ToolBar::Create(alloc);
    mainContainer_->AddChild(toolBar_);
}

// Each button except return runs a script command, the same path the console uses. Return
// deselects the application directly.
void Desktop::BindToolBar()
{
    ToolBar& bar = *toolBar_;
    bar.GetReturnButton().ClickCallback = [this] { ReturnToApplicationList(); };
    bar.GetFrameCaptureButton().ClickCallback = [this] {
        RunScript("actions.capture_frame.run()");
    };
    bar.GetTraceCaptureButton().ClickCallback = [this] {
        RunScript("actions.capture_trace.run()");
    };
    bar.GetPauseButton().ClickCallback = [this] { RunScript("actions.pause.run()"); };
    bar.GetCsvExportButton().ClickCallback = [this] { RunScript("csv_export()"); };
}

// The side bar beside the chart column.
void Desktop::LayOutColumns()
{
    // The side bar's cell does not stretch horizontally and is capped at its preferred width plus
    // borders. The chart column takes the remaining width. The arguments 2 and 1 lay out two
    // columns in one row.
    UI::Grid& grid = *splitterGrid_;
    grid.SetBorders(0, 0, 0, 0);
    grid.SetText(L"vertical splitter");
    UI::Grid::CellDesc cells[2];
    cells[0].container = sideBar_;
    cells[0].maxWidth =
        sideBar_->GetPreferredSize().x + sideBar_->GetBorderLeft() + sideBar_->GetBorderRight();
    cells[0].maxHeight = FLT_MAX;
    cells[0].width = 190;
    cells[0].stretchX = false;
    cells[1].container = chartColumn_->GetWrapper();
    cells[1].width = 400;
    grid.SetCells(cells, 2, 1, true);
    grid.SetSplitterWidth(UI::Grid::kColumns, 1, 0);
}

// The tool bar above the split.
void Desktop::LayOutSplitter()
{
    // One column of two rows: the tool bar, capped at its preferred height, above the vertical
    // splitter grid. The splitters on both row boundaries get width 0.
    UI::Grid& grid = *layoutGrid_;
    grid.SetBorders(0, 0, 0, 0);
    UI::Grid::CellDesc cells[2];
    cells[0].container = toolBar_;
    cells[0].maxHeight =
        toolBar_->GetPreferredSize().y + toolBar_->GetBorderTop() + toolBar_->GetBorderBottom();
    cells[0].width = 1;
    cells[0].height = 1;
    cells[0].stretchY = false;
    cells[1].container = splitterGrid_;
    cells[1].width = 1;
    cells[1].height = 1;
    grid.SetCells(cells, 1, 2, true);
    grid.SetSplitterWidth(UI::Grid::kRows, 1, 0);
    grid.SetSplitterWidth(UI::Grid::kRows, 2, 0);
}

void Desktop::Subscribe()
{
    // The exporter's current state is applied straight after registering, so the export button and
    // averaging interval are right before any change is reported.
    exporterSubscription_ = exporter_->AddListener(this);
    OnExporterStateChanged();
    connectionSubscription_ = connection_->AddStatusListener(this);
    serverSubscription_ = server_->AddServerListener(this);
    tick_ = GetWindowManager()->SubscribeTick(this);
}

// The script interface finds its sinks and the application here; the entries that point into
// the window are cleared before it goes.
void Desktop::SetRegistryEntries(bool set)
{
    // CONNECTION, APP and HISTORY are written in both calls with the same values. The other three
    // entries become null when set is false.
    LuaSetRegistryPointer(L_, "CONNECTION", static_cast<ISchemeHandler*>(connection_));
    LuaSetRegistryPointer(L_, "STATUS",
                          set ? static_cast<IMessageLogger*>(statusBar_.Get()) : nullptr);
    LuaSetRegistryPointer(
        L_, "CONSOLE", set ? static_cast<IMessageLogger*>(&scriptConsole_.GetLogger()) : nullptr);
    LuaSetRegistryPointer(L_, "APP", static_cast<IAppBase*>(app_));
    LuaSetRegistryPointer(L_, "HISTORY",
                          static_cast<UI::IConsoleHistory*>(&MyConsoleHistory::Instance()));
    LuaSetRegistryPointer(L_, "CONSOLELOG",
                          set ? static_cast<UI::IConsoleBuffer*>(&consoleBuffer_) : nullptr);
}

// Loggers are detached and subscriptions dropped first, so no message, listener call or tick
// reaches a half-destroyed window. The connection dialog is released before the status bar, which
// has to outlive it.
Desktop::~Desktop()
{
    exporter_->SetMessageLogger(nullptr);
    // The device manager can be null here, as ShowAdbState also assumes.
    if (deviceManager_) deviceManager_->SetMessageLogger(nullptr);
    exporterSubscription_.reset();
    connectionSubscription_.reset();
    serverSubscription_.reset();
    tick_.reset();
    SetRegistryEntries(false);
    scriptConsole_.EnableConsole(*this, false);
    targetKind_.clear();
    deviceManager_.reset();
    toolBar_.Reset();
    connectionDialog_.Reset();
    statusBar_.Reset();
    settingsButton_.Reset();
    settingsDialog_.Reset();
    hotkeysDialog_.Reset();
    oscilloscope_.Reset();
    layoutGrid_.Reset();
    sideBar_.Reset();
    chartColumn_.reset();
    splitterGrid_.Reset();
    mainContainer_.Reset();
    // The charts and the read-out hold metric buffers, which need the pool and the timeline:
    // the widgets go now, not with the container base after every member.
    while (UI::Container* child = GetFirstChild()) child->RemoveFromParent();
}

void Desktop::RunScript(const char* text)
{
    scriptConsole_.RunScript(text);
}

void Desktop::EnableConsole(bool on)
{
    scriptConsole_.EnableConsole(*this, on);
    // Relays out at once because OnResized sizes the console to half the window's height.
    OnResized(GetSize().x, GetSize().y);
}

void Desktop::RestoreCharts(const ChartList& charts)
{
    chartColumn_->RestoreCharts(charts);
}

void Desktop::RestoreChartsForFirstConnection(const ChartList& charts)
{
    RestoreCharts(charts);
    // Read and cleared by the next connection, so these charts survive the first connection
    // instead of being replaced by its preset.
    keepChartsAtFirstConnection_ = true;
}

void Desktop::SaveCharts()
{
    chartColumn_->SaveCharts(targetKind_);
}

bool Desktop::AcceptsDrag(UI::DragDropEntity& entity)
{
    return chartColumn_->AcceptsDrag(entity);
}

void Desktop::OnDragMove(UI::DragDropEntity&, float x, float y)
{
    chartColumn_->OnDragMove(*this, x, y);
}

void Desktop::OnDragEnd()
{
    chartColumn_->OnDragEnd();
}

void Desktop::HandOnDeviceManager(const std::shared_ptr<Android::IDeviceManager>& manager)
{
    // The app pointer may be null. The Android handler and the dialog must not be.
    if (app_) app_->SetDeviceManager(manager);
    android_->SetDeviceManager(manager);
    connectionDialog_->SetDeviceManager(manager);
}

void Desktop::ReturnToApplicationList()
{
    // Clears the region marks before dropping the selection. OnSelectedApplicationChanged
    // subscribes them again when another application is selected.
    regions_->Clear();
    server_->SelectApplication(ServerAPI::kNoSelection, nullptr);
}

void Desktop::OpenSettings()
{
    // A second press closes the open dialog with result 0 instead of opening another.
    if (settingsDialog_) {
        settingsDialog_->Close(0);
        return;
    }
    // The application panel stays hidden while settings are open. OnSettingsClosed shows it again.
    connectionDialog_->GetApplicationPanel()->SetVisible(false);
    settingsDialog_ = SettingsDialog::Create({GetContext()});
    AddChild(settingsDialog_);
    settingsDialog_->CloseCallback = [this](int result) { OnSettingsClosed(result); };
    OnResized(GetSize().x, GetSize().y);
    GetWindowManager()->SetFocus(settingsDialog_.Get());
}

void Desktop::OnSettingsClosed(int)
{
    connectionDialog_->GetApplicationPanel()->SetVisible(true);
    // Turning updates off in settings removes a notice that is already shown.
    if (!TheAppConfig.software_update.enabled->Get()) connectionDialog_->HideUpdateNotice();
    settingsDialog_.Reset();
}

void Desktop::Log(const std::wstring& text, int level)
{
    statusBar_->Log(text, level);
}

void Desktop::LogBesideBadges(const std::wstring& text, int level)
{
    statusBar_->LogBesideBadges(text, level);
}

void Desktop::ShowUpdateNotice(const std::string& version, const std::string& location)
{
    connectionDialog_->ShowUpdateNotice(version, location);
}

void Desktop::HideUpdateNotice()
{
    connectionDialog_->HideUpdateNotice();
}

// ---- Listeners

void Desktop::OnMessage(const std::wstring& text, int level)
{
    statusBar_->Log(text, level);
}

void Desktop::OnApplicationsChanged()
{
    // autoSelect_ makes every change in the application list select the server's system view.
    if (autoSelect_) server_->SelectSystemView();
}

void Desktop::OnSelectedApplicationChanged()
{
    const uint32_t id = server_->GetCurrentApplicationId();
    const int32_t pid = server_->GetCurrentApplicationPid();
    // An id of 0 or NO_APPLICATION means nothing is selected: the view slides back, and the
    // shortcuts dialog and status entry are dropped.
    if (id == 0 || id == NO_APPLICATION) {
        viewState_ = kSlidingBack;
        if (UI::Container* dialog = hotkeysDialog_.Get()) dialog->RemoveFromParent();
        hotkeysDialog_.Reset();
        mainContainer_->SetEnabled(false);
        // Disabling the charts' screen took the keyboard from it, and the shortcuts dialog took
        // it along: the keys go to the list the user returns to.
        if (!GetWindowManager()->GetFocus()) connectionDialog_->FocusApplicationList();
        statusBar_->ClearStatus(this);
        return;
    }
    viewState_ = kSlidingIn;
    mainContainer_->SetEnabled(true);
    // A second application on the same connection: the marks were dropped with the first.
    if (connection_->GetState() == CONNECTION_CONNECTED) regions_->Subscribe();
    for (uint32_t i = 0; i < server_->GetApplicationCount(); ++i) {
        ApplicationInfo info;
        server_->GetApplication(i, info);
        // The pid is compared as unsigned, so -1 matches an info.pid of 4294967295.
        if (info.id != id || info.pid != static_cast<uint32_t>(pid)) continue;
        std::wstring text = g_strOrv.desktop.monitoring->GetValue() + info.name;
        // A pid of -1 gets no VM suffix. A pid of 1234 appends " (VM ID: 1234)" to the monitoring
        // text and the application name.
        if (pid != -1) text += L" (VM ID: " + std::to_wstring(static_cast<uint32_t>(pid)) + L")";
        statusBar_->SetStatus(this, text, MessageLevel::kPlain);
        break;
    }
}

void Desktop::OnActionsChanged()
{
    const bool paused = server_->IsActionActive(kPauseAction);
    const bool capturing = server_->IsActionActive(kFrameCaptureAction);
    const bool tracing = server_->IsActionActive(kTraceCaptureAction);
    ToolBar& bar = *toolBar_;

    bar.GetFrameCaptureButton().SetEnabled(server_->IsActionAvailable(kFrameCaptureAction));
    SetSprite(bar.GetFrameCaptureButton(),
              capturing ? "orv/toolbar/button_frame_act" : "orv/toolbar/button_frame",
              kSpriteFlags);
    bar.GetTraceCaptureButton().SetEnabled(server_->IsActionAvailable(kTraceCaptureAction));
    SetSprite(bar.GetTraceCaptureButton(),
              tracing ? "orv/toolbar/button_trace_act" : "orv/toolbar/button_trace", kSpriteFlags);
    bar.GetPauseButton().SetEnabled(server_->IsActionAvailable(kPauseAction));
    SetSprite(bar.GetPauseButton(),
              paused ? "orv/toolbar/button_unpause" : "orv/toolbar/button_pause", kSpriteFlags);

    const double now = GetSystemLayer()->GetTimeSeconds();
    // Pause and frame capture both freeze the timeline and stop recording. Trace capture does
    // neither. Labels are refreshed before freezing so they show the last values.
    if (paused || capturing) {
        timeline_.UpdateChartLabels();
        timeline_.SetPaused(true, now);
        metricsPool_.SetRecording(false);
    } else {
        timeline_.SetPaused(false, now);
        metricsPool_.SetRecording(true);
    }
    ShowActionStatus(capturing, captureStatusShown_, g_strOrv.desktop.capturing->GetValue());
    ShowActionStatus(tracing, traceStatusShown_, g_strOrv.desktop.tracing->GetValue());
}

// Both captures post under the server object, so one replaces the other.
void Desktop::ShowActionStatus(bool active, bool& shown, const std::wstring& text)
{
    // The shown flag makes each status change happen once per transition, not on every
    // notification.
    if (active && !shown) {
        statusBar_->SetStatus(server_, text, MessageLevel::kProgress);
        shown = true;
    } else if (!active && shown) {
        statusBar_->ClearStatus(server_);
        shown = false;
    }
}

void Desktop::OnExporterStateChanged()
{
    const ExporterState state = exporter_->GetState();
    UI::ImageButton& button = toolBar_->GetCsvExportButton();
    // A file being written gets raw samples.
    if (state > EXPORTER_AVAILABLE) {
        server_->SetAveragingInterval(0);
        SetSprite(button, "orv/toolbar/button_stopexport", kSpriteFlags);
    } else {
        // The setting is multiplied by 1000, so 0.25 becomes 250.
        server_->SetAveragingInterval(
            static_cast<uint64_t>(TheAppConfig.server.averaging_interval->GetInRange() * 1000));
        SetSprite(button, "orv/toolbar/button_csvexport", kSpriteFlags);
    }
    button.SetEnabled(state > EXPORTER_PENDING);
}

void Desktop::OnConnectionStateChanged()
{
    const ConnectionState state = connection_->GetState();
    // Settings can only be reached while disconnected.
    settingsButton_->SetVisible(state == CONNECTION_DISCONNECTED);
    if (state == CONNECTION_CONNECTING) {
        statusBar_->SetStatus(connection_,
                              g_strOrv.desktop.connecting_to->GetValue() +
                                  connection_->GetAddress().host,
                              MessageLevel::kProgress);
    } else {
        statusBar_->ClearStatus(connection_);
    }

    if (state == CONNECTION_CONNECTED) {
        const ConnectionAddress address = connection_->GetAddress();
        server_->SetRemoteServer(!address.IsOnThisMachine());
        regions_->Subscribe();
        const std::string kind = address.scheme == L"android" ? "android" : "tcp";
        // The flag is cleared on every connection, even when the target kind has not changed.
        const bool keepCharts = std::exchange(keepChartsAtFirstConnection_, false);
        // The preset is loaded only when the kind changes. Reconnecting to the same kind keeps the
        // current charts.
        if (kind != targetKind_) {
            targetKind_ = kind;
            if (!keepCharts) RestoreCharts(ChartColumn::ReadPreset(kind));
        }
    } else if (state == CONNECTION_DISCONNECTED) {
        // Charts are saved under the kind of the last connected target. The connecting state
        // neither saves nor restores charts.
        SaveCharts();
    }
}

// ---- Layout and frames

void Desktop::OnResized(float w, float h)
{
    UI::Console* console = scriptConsole_.GetConsole();
    if (console) console->SetOuterSize(w, std::floor(h * 0.5f));
    statusBar_->SetOuterSize(w, kStatusBarHeight);
    // With its outer width set to w, the dialog's centred x comes to 0.
    connectionDialog_->SetOuterSize(w, h - kStatusBarHeight);
    connectionDialog_->SetOuterPosition(
        std::floor((w - connectionDialog_->GetOuterSize().x) * 0.5f), kStatusBarHeight);
    mainContainer_->SetOuterSize(w, h - kStatusBarHeight);
    // The added w places the main container a full width to the right. LaySlide's scroll offset
    // brings it into view.
    mainContainer_->SetOuterPosition(std::floor((w - mainContainer_->GetOuterSize().x) * 0.5f) + w,
                                     kStatusBarHeight);
    layoutGrid_->SetOuterSize(w, h - kStatusBarHeight);
    if (UI::Container* hotkeys = hotkeysDialog_.Get()) {
        // Centred on the monitoring screen, which is also offset by w.
        hotkeys->SetOuterPosition(std::floor((w - hotkeys->GetOuterSize().x) * 0.5f) + w,
                                  std::floor((h - hotkeys->GetOuterSize().y) * 0.5f));
    }
    const float statusHeight = statusBar_->GetSize().y;
    if (settingsDialog_) {
        settingsDialog_->SetOuterPosition(
            std::floor((w - settingsDialog_->GetOuterSize().x) * 0.5f),
            std::floor((statusHeight + h - settingsDialog_->GetOuterSize().y) * 0.5f));
    }
    LaySlide();
    settingsButton_->SetOuterPosition(w - settingsButton_->GetSize().x - 12, statusHeight + 5);
}

void Desktop::LaySlide()
{
    const float width = GetSize().x;
    const float f = SlideFraction(viewState_, slidePosition_, TheAppConfig.slide_time->GetFloat());
    // With width 1000 and fraction 0.5, x is 500 and the view scrolls by -500. The console, status
    // bar and oscilloscope are placed at x in content space, so they stay fixed on screen.
    const float x = std::floor(f * width + 0.5f);
    SetScrollOffset(-x, 0);
    if (UI::Console* console = scriptConsole_.GetConsole()) console->SetOuterPosition(x, 0);
    statusBar_->SetOuterPosition(x, 0);
    oscilloscope_->SetOuterPosition(x, GetSize().y - oscilloscope_->GetOuterSize().y);
}

void Desktop::OnTick(float seconds)
{
    // An async error leaves its message on the Lua stack. It is reported, then popped to keep the
    // stack balanced.
    if (LuaAsyncStep(L_, seconds) != LUA_OK) {
        LuaReportError(L_);
        lua_pop(L_, 1);
    }
    timeline_.Update(GetSystemLayer()->GetTimeSeconds(), seconds);
    // The pool keeps the visible span plus the configured extra storage.
    metricsPool_.SetTimeWindow(timeline_.GetVisibleDuration() +
                               TheAppConfig.chart.extra_storage->GetInRange());
    chartColumn_->OnTick(seconds);
    labelTimer_ += seconds;
    // Labels refresh once the summed frame times exceed the timeout. The timer then restarts from
    // 0, dropping any remainder.
    if (labelTimer_ > TheAppConfig.numbers_update_timeout->GetFloat()) {
        labelTimer_ = 0;
        timeline_.UpdateChartLabels();
    }
    StepSlide(seconds);
    TracePerformance(seconds);
    ShowAdbState();
}

void Desktop::StepSlide(float seconds)
{
    // A negative slide_time counts as 0, so the next tick finishes the slide.
    const float duration = std::max(0.0f, TheAppConfig.slide_time->GetFloat());
    if (viewState_ == kSlidingIn) {
        slidePosition_ += seconds;
        if (slidePosition_ >= duration) {
            slidePosition_ = duration;
            viewState_ = kMonitoringShown;
        }
    } else if (viewState_ == kSlidingBack) {
        slidePosition_ -= seconds;
        if (slidePosition_ <= 0) {
            slidePosition_ = 0;
            viewState_ = kConnectionShown;
        }
    } else {
        // Nothing is re-laid out while the view is at rest.
        return;
    }
    LaySlide();
}

void Desktop::TracePerformance(float seconds)
{
    UI::Oscilloscope& scope = *oscilloscope_;
    const UI::Oscilloscope::Sample sample{0.0f, seconds};
    scope.PushSamples(&sample, 1);
    UI::Oscilloscope::Sample average;
    scope.GetAverages(&average, 1);
    const float a = average.second;
    // The oscilloscope's average can be 0 before the first frame. That would divide by zero in the
    // caption.
    if (!(a > 0)) return;  // no frame time yet
    scope.SetValueRange(0, 2 * a);
    wchar_t caption[128];
    // An average of 0.016 seconds gives "62.50 fps (16.00 ms)". The value range spans 0 to twice
    // the average.
    FormatWide(caption, std::size(caption), L"%.2f fps (%.2f ms)", 1.0 / a, 1000.0 * a);
    scope.SetText(caption);
}

void Desktop::ShowAdbState()
{
    // The state is not read while the manager is busy or missing. The sprite changes only when the
    // found flag differs from the one last shown.
    if (!deviceManager_ || deviceManager_->IsBusy()) return;
    const bool found = deviceManager_->IsAdbFound();
    if (found == adbStateShown_) return;
    adbStateShown_ = found;
    SetSprite(*settingsButton_, found ? "orv/button/settings" : "orv/button/settings_error",
              UI::Window::kAllFromSprite);
}

// ---- Keys and hotkeys

DesktopKeyState Desktop::GetKeyState() const
{
    DesktopKeyState state;
    state.viewState = viewState_;
    const ConnectionSlide::State slide = connectionDialog_->GetSlide().GetState();
    // An opening list counts as shown, as well as an open one.
    state.applicationListShown =
        slide == ConnectionSlide::kOpening || slide == ConnectionSlide::kOpen;
    state.settingsOpen = settingsDialog_.Get() != nullptr;
    state.android = connection_->GetAddress().scheme == L"android";
    return state;
}

bool Desktop::OnKeyDown(int key, int modifiers)
{
    const DesktopKeyState state = GetKeyState();
    // Classified keys are fully handled here. Only kOther falls through to the console's key
    // sequence and then the configured hotkeys.
    switch (ClassifyDesktopKey(key, modifiers, state)) {
    case DesktopKeyAction::kHelp:
        app_->OpenDocumentation(Utf8::FromWide(HelpPage(state).GetValue()));
        return true;
    case DesktopKeyAction::kToggleShortcuts:
        ToggleShortcuts();
        return true;
    case DesktopKeyAction::kOpenSettings:
        OpenSettings();
        return true;
    case DesktopKeyAction::kDeselect:
        ReturnToApplicationList();
        return true;
    case DesktopKeyAction::kToggleConsole:
        // Returns the console's answer, so a key it refuses can still reach other handlers.
        return scriptConsole_.ToggleConsole(*this);
    case DesktopKeyAction::kSwallow:
        return true;
    case DesktopKeyAction::kOther:
        break;
    }
    if (scriptConsole_.TrackKeySequence(key, static_cast<unsigned long>(modifiers)))
        EnableConsole(true);
    HotkeyManager hotkeys(*TheAppConfig.hotkeys);
    return hotkeys.Match(key, static_cast<unsigned long>(modifiers), *this);
}

void Desktop::ToggleShortcuts()
{
    if (UI::Container* open = hotkeysDialog_.Get()) {
        open->RemoveFromParent();
        hotkeysDialog_.Reset();
        return;
    }
    UI::Handle<HotkeysDisplay> dialog = HotkeysDisplay::Create({GetContext(), nullptr});
    AddChild(dialog);
    // Only a weak handle is kept. The dialog belongs to this window as a child, and closing it
    // removes it from the parent.
    hotkeysDialog_ = UI::WeakHandle(dialog.Get());
    const UI::Vec2 size = GetSize();
    dialog->SetOuterPosition(std::floor((size.x - dialog->GetOuterSize().x) * 0.5f) + size.x,
                             std::floor((size.y - dialog->GetOuterSize().y) * 0.5f));
    GetWindowManager()->SetFocus(dialog.Get());
}

void Desktop::OnHotkey(Config::IVar& entry, const char* hotkey)
{
    // A hotkey has no console line of its own: its failure (an action the server does not
    // offer) shows on the status bar too, as the error's own text. The position Lua puts before
    // it names the hotkey's chunk, which reads as a fault of a script the user never wrote.
    const std::string error = scriptConsole_.OnHotkey(entry, hotkey);
    // An empty string means the hotkey ran without error.
    if (!error.empty())
        statusBar_->Show(Utf8::ToWide(LuaErrorMessage(error)), MessageLevel::kError);
}
