/*
 * The members are built in declaration order, so the settings file is loaded before the device
 * manager, the update manager and everything else read it. Build then wires up the Lua state, the
 * window, the schemes, the settings listener, the command-line options and the threads, in that
 * order. Background threads never call into this object directly: they post tasks to
 * mainThreadTasks_, and only Poll runs those tasks. The destructor saves and detaches; the members
 * then go in reverse order, Threads first, handing its threads to ShutdownWaits.
 */
#include "app/OrvRemoteApp.h"

#include "Utils/Environment.h"
#include "Utils/FileUtils.h"
#include "Utils/PathUtils.h"
#include "Utils/TimeUtils.h"
#include "android/AndroidLuaAdapter.h"
#include "android/FindAdbPath.h"
#include "app/AppResources.h"
#include "app/DesktopLinks.h"
#include "app/ShutdownWaits.h"
#include "config/ConfigFile.h"
#include "config/LuaConfBinding.h"
#include "config/MessageCatalogue.h"
#include "config/Utf8.h"
#include "server/ConnectionAddress.h"
#include "settings/AppConfig.h"
#include "ui/ISystemLayer.h"
#include "views/StatusBar.h"

#include <algorithm>
#include <cstdio>

namespace {

// A piece of work handed to the main thread.
class MainThreadTask final : public CThreadMessage {
public:
    explicit MainThreadTask(std::function<void()> task) : run(std::move(task)) {}
    std::function<void()> run;
};

// Runs the task on the main thread during the next Poll.
void PostTask(CThreadMessageQueue& tasks, std::function<void()> task)
{
    // The queue is a shared_ptr copied into each thread's lambda, so a post made after this object
    // is gone still has a queue to go to.
    tasks.Put(std::make_unique<MainThreadTask>(std::move(task)));
}

std::string Narrow(Config::String* setting)
{
    return setting->GetUtf8();
}

bool LoadSettings(const std::string& path)
{
    // The backup path is looked up only when loading failed; an empty path means there is nothing
    // to report.
    const bool loaded = LoadConfigFile(TheAppConfig.root.table, path.c_str());
    const std::string backup = loaded ? std::string() : ConfigBackupPath(path.c_str());
    if (!backup.empty()) {
        std::fprintf(stderr,
                     "The settings file \"%s\" could not be used; it is kept as \"%s\" when the "
                     "settings are saved.\n",
                     path.c_str(), backup.c_str());
    }
    // Runs whether or not the file loaded.
    UpgradeHotkeyDefaults();
    return loaded;
}

std::string AdbProgramPath()
{
    // Read while the members are being initialised, before Build may rewrite adb_dir, so the first
    // device manager uses the folder as it was stored.
    return OS_UTILS::JoinPath(Narrow(TheAppConfig.android.adb_dir),
                              Narrow(TheAppConfig.android.adb_bin));
}

bool IsVersionSetting(Config::IVar* var)
{
    const auto& s = TheAppConfig.software_update;
    for (Config::IVar* setting : std::initializer_list<Config::IVar*>{
             s.bvexa_release_build, s.bvexa_version_major, s.bvexa_version_minor,
             s.bvexa_version_build, s.use_config_version}) {
        // A null var matches none of these, so the listener's null call leaves the version
        // override alone.
        if (var == setting) return true;
    }
    return false;
}

void ApplyVersionOverride(IHostInfo& product)
{
    const auto& s = TheAppConfig.software_update;
    // With use_config_version off, the override is reset and the four version values are ignored.
    if (!s.use_config_version->Get()) {
        product.ResetVersion();
        return;
    }
    product.SetVersion(s.bvexa_release_build->Get(), s.bvexa_version_major->GetInt(),
                       s.bvexa_version_minor->GetInt(), s.bvexa_version_build->GetInt());
}

}  // namespace

// ---- TheAppConfigListener

TheAppConfigListener::TheAppConfigListener(OrvRemoteApp& app) : app_(app)
{
    TheAppConfig.server.table->Subscribe(this, true);
    // service_url is subscribed on its own here, but the destructor unsubscribes it in the same
    // list as the version settings.
    TheAppConfig.software_update.service_url->Subscribe(this);
    const auto& s = TheAppConfig.software_update;
    for (Config::Var* setting : std::initializer_list<Config::Var*>{
             s.bvexa_release_build, s.bvexa_version_major, s.bvexa_version_minor,
             s.bvexa_version_build, s.use_config_version}) {
        setting->Subscribe(this);
    }
}

TheAppConfigListener::~TheAppConfigListener()
{
    TheAppConfig.server.table->Unsubscribe(this);
    const auto& s = TheAppConfig.software_update;
    for (Config::Var* setting : std::initializer_list<Config::Var*>{
             s.service_url, s.bvexa_release_build, s.bvexa_version_major, s.bvexa_version_minor,
             s.bvexa_version_build, s.use_config_version}) {
        setting->Unsubscribe(this);
    }
}

void TheAppConfigListener::OnValueChanged(Config::IVar* var)
{
    const auto& server = TheAppConfig.server;
    // An export sets its own interval; sending the setting's meanwhile would change its data.
    const ExporterState exporting = app_.exporter_.GetState();
    // GetInRange() 1.5 is sent as 1500. During an export the value is skipped, not queued, and it
    // is sent again on the next call for any subscribed setting.
    if (exporting != EXPORTER_STARTING && exporting != EXPORTER_ACTIVE) {
        app_.server_.SetAveragingInterval(
            static_cast<uint64_t>(server.averaging_interval->GetInRange() * 1000));
    }
    // Both log switches are sent again on every call, whichever setting changed.
    app_.server_.SetLogOutput(server.log_stdout->Get(), server.log_stderr->Get());
    if (var == static_cast<Config::IVar*>(TheAppConfig.software_update.service_url))
        app_.updateManager_->SetBaseAddress(Narrow(TheAppConfig.software_update.service_url));
    if (IsVersionSetting(var)) ApplyVersionOverride(app_.updateManager_->ProductInfo());
}

// ---- OrvRemoteApp

OrvRemoteApp::OrvRemoteApp(UI::ISystemLayer& system, const std::vector<std::wstring>& arguments,
                           AppCallback& host, const std::string& configPath,
                           const std::string& programFolder)
    : options_(ParseOptions(arguments)),
      settingsLoaded_(LoadSettings(configPath)),
      host_(host),
      server_(0xffffffff),
      tcpHandler_(server_),
      deviceManager_(Android::GetDeviceManager(AdbProgramPath().c_str(), true)),
      androidHandler_(&server_, deviceManager_),
      exporter_(server_),
      ui_(std::make_unique<UI::Context>(&system, [this](UI::Context& c) { InitUi(c); })),
      traceListener_(server_),
      configPath_(configPath),
      programFolder_(programFolder),
      usageStats_(std::make_shared<UsageStatsGA>()),
      updateManager_(std::make_shared<SoftwareUpdateManager>(
          Narrow(TheAppConfig.software_update.bvexa_subnets),
          Narrow(TheAppConfig.software_update.service_url))),
      mainThreadTasks_(std::make_shared<CThreadMessageQueue>())
{
    // The destructor does not run when the constructor throws, so this sets the shutdown deadline
    // and takes back the lent loggers before the members are destroyed.
    try {
        Build();
    } catch (...) {
        threads_.deadline = BackgroundThread::Clock::now() + kShutdownWait;
        Detach();
        throw;
    }
}

void OrvRemoteApp::Build()
{
    LuaHost::Objects objects;
    objects.server = &server_;
    objects.exporter = &exporter_;
    objects.ownerBinding = LuaBinding(&RegisterAndroidLuaApi, &androidHandler_);
    objects.connection = &connectionManager_;
    objects.app = this;
    lua_ = std::make_unique<LuaHost>(std::move(objects));
    // The whole settings table is reachable from Lua as "cfg".
    luaT_registerconf(lua_->get(), "cfg", TheAppConfig.root.table);

    // Needs the Lua state, so it comes after the LuaHost.
    desktop_ =
        Desktop::Create(UI::AllocationInfo{ui_.get()}, &exporter_, &server_, &connectionManager_,
                        this, &androidHandler_, &tcpHandler_, lua_->get());
    // Runs after the window exists, so a changed folder reaches its settings listener, and before
    // SetAdbPath below, which takes the written-back folder.
    WriteBackAdbFolder();
    ui_->GetWindowManager().SetRoot(desktop_.Get());
    // A failed capture is told on the status bar and the console; the program runs on.
    traceListener_.SetMessageLogger(&desktop_->GetStatusBar());

    // An address without a scheme goes to the TCP handler, as does one with "tcp".
    connectionManager_.RegisterScheme(L"", &tcpHandler_);
    connectionManager_.RegisterScheme(L"tcp", &tcpHandler_);
    connectionManager_.RegisterScheme(L"android", &androidHandler_);
    androidHandler_.SetAdbPath(Narrow(TheAppConfig.android.adb_dir));
    statusSubscription_ = connectionManager_.AddStatusListener(this);

    // Created after the server and the exporter it drives. The null call at once sends the
    // averaging interval (unless an export runs) and the log output.
    configListener_ = std::make_unique<TheAppConfigListener>(*this);
    configListener_->OnValueChanged(nullptr);
    // Comes before StartThreads, which reads the switches that the options write.
    ApplyOptions();
    StartThreads();
}

// The settings listener of the main window replaces the device manager whenever the folder is
// written, so it is written only when the lookup found another one.
void OrvRemoteApp::WriteBackAdbFolder()
{
    Config::String* setting = TheAppConfig.android.adb_dir;
    const std::wstring found = Utf8::ToWide(FindAdbPath(Narrow(setting)));
    // Equal texts write nothing, so no device manager is replaced.
    if (found != setting->GetValue()) setting->SetValue(found);
}

void OrvRemoteApp::ApplyOptions()
{
    const auto option = [this](const wchar_t* key) { return options_.find(key); };
    const auto has = [&](const wchar_t* key) { return option(key) != options_.end(); };

    if (has(L"subscribe")) {
        const ChartList charts = ParseSubscribeOption(option(L"subscribe")->second);
        // Told where a user looks: on the terminal that started the program and on the bar,
        // beside the badges that a connection given with it brings.
        const auto leftOut = SubscribeLeftOutMessages(charts);
        for (const std::wstring& text : leftOut) {
            std::fprintf(stderr, "%s\n", Utf8::FromWide(text).c_str());
            // With a -connect option the text goes beside the connection's badges; otherwise it
            // goes to the plain log.
            if (has(L"connect"))
                desktop_->LogBesideBadges(text, MessageLevel::kWarning);
            else
                desktop_->Log(text, MessageLevel::kWarning);
        }
        desktop_->RestoreChartsForFirstConnection(charts);
    } else {
        desktop_->RestoreCharts(DefaultCharts());
    }
    // Usage statistics end up on by default; in a bundle they follow the user's consent; and
    // -disable-usage, applied last, turns them off whatever came before.
    TheAppConfig.usage_stats_enabled->SetValue(true);
    // Written at every start: a value left in the settings file says nothing about this copy.
    const bool bundle = OS_UTILS::IsFile(OS_UTILS::JoinPath(programFolder_, "is_tessline_bundle"));
    TheAppConfig.is_tessline_bundle->SetValue(bundle);
    if (bundle) {
        usageStats_->SetBundle(true);
        TheAppConfig.usage_stats_enabled->SetValue(OS_UTILS::IsUsageConsentGiven());
        // A bundle never checks for updates, neither at start nor on connection, since both checks
        // read this switch.
        TheAppConfig.software_update.enabled->SetValue(false);
    }
    if (has(L"connect")) {
        // A bad address throws from here, through Build, to the constructor's catch.
        connectionManager_.Connect(ConnectionAddress::Parse(option(L"connect")->second), false);
        desktop_->SetAutoSelectSystemView();
    }
    if (has(L"perf")) TheAppConfig.perf->SetValue(true);
    // Written at every start, so a saved true does not survive a start without the option.
    TheAppConfig.private_metrics_enabled->SetValue(has(L"private-metrics"));
    if (has(L"enable-console")) {
        desktop_->EnableConsole(true);
        std::fputs("console enabled\n", stdout);
        std::fflush(stdout);
    }
    // Applied here because the listener's null call skips the version settings.
    ApplyVersionOverride(updateManager_->ProductInfo());
    // Answers the checking thread gives (a "file://" document) are shown by the main thread.
    updateManager_->SetResultCallback(
        [this, tasks = mainThreadTasks_](bool newer, std::string version, std::string location,
                                         std::string error) {
            // The strings are copied into the task, because the thread's own copies may be gone by
            // the time Poll runs it.
            PostTask(*tasks, [this, newer, version, location, error] {
                OnUpdateCheckResult(newer, version, location, error);
            });
        });
    if (has(L"disable-usage")) TheAppConfig.usage_stats_enabled->SetValue(false);
}

void OrvRemoteApp::StartThreads()
{
    // Reads the switch after ApplyOptions has written it, so a bundle starts no check.
    if (TheAppConfig.software_update.enabled->Get())
        StartUpdateCheck(SoftwareUpdateManager::kStartUp);
    if (TheAppConfig.usage_stats_enabled->Get()) {
        // Settings are read on the main thread only.
        std::string subnets = Narrow(TheAppConfig.software_update.bvexa_subnets);
        // The thread holds its own reference to the client, so it can outlive this object.
        threads_.usage =
            std::make_unique<BackgroundThread>("usage stats", [client = usageStats_, subnets] {
                UsageStatsThreadMain(*client, subnets);
            });
    }
}

void OrvRemoteApp::StartUpdateCheck(SoftwareUpdateManager::TargetKind kind)
{
    // `this` is only reached through a task, which only this object's Poll runs.
    threads_.updateChecks.push_back(std::make_unique<BackgroundThread>(
        "update check", [this, kind, manager = updateManager_, tasks = mainThreadTasks_] {
            // A thrown std::exception becomes a failure message that the main thread shows.
            try {
                manager->CheckForUpdate(kind, false);
            } catch (const std::exception& e) {
                const std::string reason = e.what();
                PostTask(*tasks, [this, reason] { ShowUpdateFailure(reason); });
            }
        }));
}

OrvRemoteApp::~OrvRemoteApp()
{
    // One deadline for everything the shutdown waits for, counted from the close.
    threads_.deadline = closeRequest_.value_or(BackgroundThread::Clock::now()) + kShutdownWait;
    // Charts are saved only while a connection is connecting or connected.
    if (connectionManager_.GetState() != CONNECTION_DISCONNECTED) desktop_->SaveCharts();
    // The charts, the read-out and the export let go of their metrics as they go.
    server_.EndSubscriptionTraffic();
    if (TheAppConfig.usage_stats_enabled->Get()) usageStats_->Close(threads_.deadline);
    // A failed save is reported but does not stop the shutdown.
    if (!SaveConfigFile(TheAppConfig.root.table, configPath_.c_str()))
        std::fprintf(stderr, "Failed to save the settings file \"%s\"\n", configPath_.c_str());
    // Pumps the device manager before Detach takes its logger away.
    DrainDeviceManager();
    Detach();
    // The rest goes in reverse order of construction, the threads first. An unfinished capture
    // is not completed: the trace writer's destructor removes its partial file. Tasks the
    // threads still post are never run.
}

OrvRemoteApp::Threads::~Threads()
{
    ShutdownWaits& waits = ShutdownWaits::Process();
    // The usage thread joins the update checks, so one loop hands them all over.
    if (usage) updateChecks.push_back(std::move(usage));
    for (std::unique_ptr<BackgroundThread>& thread : updateChecks) {
        // Converted to a shared_ptr, so the wait owns the thread after this struct is gone.
        waits.Add(deadline, [thread = std::shared_ptr<BackgroundThread>(std::move(thread))](
                                ShutdownWaits::Clock::time_point until) {
            // False means the thread is still waiting at the deadline: the message is printed and
            // the wait gives up on it.
            if (thread->Finish(until)) return true;
            std::fputs("A background thread still waits for the network; it is left to end on "
                       "its own.\n",
                       stderr);
            return false;
        });
    }
    // A hit still being posted at the deadline is lost with the process.
    waits.Add(deadline, [](ShutdownWaits::Clock::time_point until) {
        return UsageStatsGA::WaitForSenders(until);
    });
}

void OrvRemoteApp::DrainDeviceManager()
{
    if (!deviceManager_) return;
    const uint64_t start = OS_UTILS::GetMonotonicTimeNs();
    // Counts whole seconds: at 9.9 s the loop goes on, at 10.0 s it stops even if the manager is
    // still busy. Each pass updates with 0 seconds and then sleeps 1 ms.
    while (deviceManager_->IsBusy() &&
           (OS_UTILS::GetMonotonicTimeNs() - start) / 1'000'000'000 < kDeviceDrainSeconds) {
        deviceManager_->Update(0);
        OS_UTILS::SleepMicroseconds(1000);
    }
}

void OrvRemoteApp::Detach()
{
    // Runs from either the constructor's catch or the destructor, never both.
    if (deviceManager_) deviceManager_->SetMessageLogger(nullptr);
    server_.SetTraceListener(nullptr);
    traceListener_.SetMessageLogger(nullptr);
}

void OrvRemoteApp::InitUi(UI::Context& context)
{
    context.LoadBuiltinSprites();
    LoadDesktopSheets(context);
    LoadFonts(context);
}

void OrvRemoteApp::Update(float seconds)
{
    // Poll comes first, so the results of posted tasks are in place before the window ticks.
    Poll(seconds);
    Tick(seconds);
}

void OrvRemoteApp::Poll(float seconds)
{
    server_.SetLocalTime(ui_->GetSystemLayer()->GetTimeSeconds());
    connectionManager_.Update(seconds);
    if (deviceManager_) deviceManager_->Update(seconds);
    updateManager_->Update(seconds);
    // Runs tasks until the queue gives none back.
    while (std::unique_ptr<CThreadMessage> task = mainThreadTasks_->Get(0))
        static_cast<MainThreadTask&>(*task).run();
    std::vector<std::unique_ptr<BackgroundThread>>& checks = threads_.updateChecks;
    // Finished update checks are dropped here; those still running at shutdown go to Threads.
    checks.erase(
        std::remove_if(checks.begin(), checks.end(),
                       [](const std::unique_ptr<BackgroundThread>& t) { return t->IsFinished(); }),
        checks.end());
}

void OrvRemoteApp::Tick(float seconds)
{
    ui_->GetWindowManager().Tick(seconds);
}

void OrvRemoteApp::Quit()
{
    // Noted before the host is asked to quit, so the deadline counts from this moment.
    NoteCloseRequest(BackgroundThread::Clock::now());
    host_.Quit();
}

void OrvRemoteApp::NoteCloseRequest(BackgroundThread::Clock::time_point when)
{
    // Later requests keep the first time.
    if (!closeRequest_) closeRequest_ = when;
}

void OrvRemoteApp::OnConnectionStateChanged()
{
    switch (connectionManager_.GetState()) {
    case CONNECTION_DISCONNECTED:
        // A lost connection ends any capture.
        traceListener_.StopCapture();
        return;
    case CONNECTION_CONNECTED:
        // Each new connection starts a fresh update check when checks are on.
        CheckForUpdateOnConnection();
        return;
    case CONNECTION_CONNECTING:
        return;
    }
}

void OrvRemoteApp::CheckForUpdateOnConnection()
{
    if (!TheAppConfig.software_update.enabled->Get()) return;
    // Any scheme other than "android" counts as a TCP connection.
    const bool android = connectionManager_.GetAddress().scheme == L"android";
    StartUpdateCheck(android ? SoftwareUpdateManager::kAndroidConnection
                             : SoftwareUpdateManager::kTcpConnection);
}

void OrvRemoteApp::ShowUpdateFailure(const std::string& reason)
{
    // With notifications off, a failure is silent.
    if (!TheAppConfig.software_update.service_response_notification->Get()) return;
    desktop_->Log(g_strOrv.softwareupdate.failed->GetValue() + Utf8::ToWide(reason),
                  MessageLevel::kError);
}

void OrvRemoteApp::OnUpdateCheckResult(bool newer, const std::string& version,
                                       const std::string& location, const std::string& error)
{
    // An error wins: the version and location are ignored.
    if (!error.empty()) {
        ShowUpdateFailure(error);
        return;
    }
    if (TheAppConfig.software_update.service_response_notification->Get()) {
        // Logged even when the version is not newer; only the notice depends on newer.
        desktop_->Log(L"The latest VEXA version " + Utf8::ToWide(version) + L" is available at " +
                          Utf8::ToWide(location) + L"\n",
                      MessageLevel::kPlain);
    }
    if (newer)
        desktop_->ShowUpdateNotice(version, location);
    else
        desktop_->HideUpdateNotice();
}

void OrvRemoteApp::OpenDocumentation(const std::string& page)
{
    // OpenUrl already writes to standard error; this adds a message to the window's log.
    const std::string address = DocumentationAddress(page);
    // The user pressed a key and nothing opens: say so where it can be seen, not only on
    // standard error.
    if (!OpenUrl(address))
        desktop_->Log(L"Help not opened: xdg-open could not be started for " +
                          Utf8::ToWide(address),
                      MessageLevel::kError);
}
