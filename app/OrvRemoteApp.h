#pragma once
// The desktop program's application object: it reads the command line, loads the settings
// file, builds the server client, the connection schemes, the CSV exporter, the connection
// manager, the UI context, the Lua state, the main window, the trace writer, the usage
// statistics and the update check, ties them together, and ticks them once a frame. Its
// destructor saves the charts and the settings file and takes everything down in reverse.
// Main thread only; the update-check and usage threads hand their results over through a queue
// drained every pass.
#include "IAppBase.h"
#include "ServerAPI/IConnectionStatusListener.h"
#include "Utils/CThreadMessageQueue.h"
#include "Utils/FileUtils.h"
#include "android/IDeviceManager.h"
#include "android/SchemeHandlerAndroid.h"
#include "app/AppOptions.h"
#include "app/BackgroundThread.h"
#include "app/Desktop.h"
#include "config/IVar.h"
#include "server/ConnectionManager.h"
#include "server/ExporterCSV.h"
#include "server/LuaHost.h"
#include "server/SchemeHandlerTCP.h"
#include "server/ServerAPI.h"
#include "server/TraceListener.h"
#include "services/SoftwareUpdateManager.h"
#include "services/UsageStatsGA.h"
#include "ui/Context.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {
class ISystemLayer;
}

// What the application object asks of its host.
class AppCallback {
public:
    // Ends the run after the current pass of the main loop.
    virtual void Quit() = 0;

protected:
    ~AppCallback() = default;
};

class OrvRemoteApp;

// Applies the server settings (and the update service's address and version override) when
// they change, and once at construction.
class TheAppConfigListener final : public Config::IConfVarListener {
public:
    explicit TheAppConfigListener(OrvRemoteApp& app);
    ~TheAppConfigListener() override;
    TheAppConfigListener(const TheAppConfigListener&) = delete;
    TheAppConfigListener& operator=(const TheAppConfigListener&) = delete;

    // Null: apply everything.
    void OnValueChanged(Config::IVar* var) override;
    void OnAttributesChanged(Config::IVar*) override {}
    void OnVarDestroyed(Config::IVar*) override {}

private:
    OrvRemoteApp& app_;
};

class OrvRemoteApp final : public IConnectionStatusListener, public IAppBase {
public:
    // Everything the shutdown waits for (the usage client's set-up, the update checks, the
    // usage thread and the hits still being posted) shares one deadline, this long after the
    // close: as long as the session-end hit has. A thread or hit still waiting for a name server
    // then is left to the process end (it keeps what it uses).
    static constexpr std::chrono::seconds kShutdownWait{UsageStatsGA::kPostTimeoutSeconds};
    // The longest the device manager's queued commands are pumped at shutdown.
    static constexpr int kDeviceDrainSeconds = 10;

    // Throws the catalogue failure of a bad "-connect" address or of a state that cannot be
    // made, after taking back what it lent to longer-lived objects.
    // programFolder: where the program lies, and so its bundle marker file.
    OrvRemoteApp(UI::ISystemLayer& system, const std::vector<std::wstring>& arguments,
                 AppCallback& host, const std::string& configPath,
                 const std::string& programFolder = OS_UTILS::GetExecutableDir());
    ~OrvRemoteApp() override;
    OrvRemoteApp(const OrvRemoteApp&) = delete;
    OrvRemoteApp& operator=(const OrvRemoteApp&) = delete;

    // One frame: Poll, then the window manager's tick.
    void Update(float seconds);
    // Everything of a frame but the window's own work: the application clock, the connection,
    // the Android device manager, the update check and the threads' results. Also run while the
    // window cannot be seen, so that nothing queues up.
    void Poll(float seconds);
    void Tick(float seconds);

    // IConnectionStatusListener
    void OnConnectionStateChanged() override;
    void OnStatusMessage(const std::wstring&, int) override {}

    // IAppBase: a script error leaves the program running; "quit()" ends the run.
    void ExitOnError() override {}
    void Quit() override;
    // When the user asked the program to end (the first time counts): the shutdown's deadline
    // counts from it, not from the moment this object goes, which may come much later.
    void NoteCloseRequest(BackgroundThread::Clock::time_point when);

    void OnUpdateCheckResult(bool newer, const std::string& version, const std::string& location,
                             const std::string& error);
    void OpenDocumentation(const std::string& page);
    // The device manager polled each pass and drained at shutdown, after the main window
    // replaced the process-wide one.
    void SetDeviceManager(const std::shared_ptr<Android::IDeviceManager>& manager)
    {
        deviceManager_ = manager;
    }
    const std::shared_ptr<Android::IDeviceManager>& GetDeviceManager() const
    {
        return deviceManager_;
    }

    UI::Context& GetUiContext() { return *ui_; }
    Desktop& GetDesktop() { return *desktop_; }
    lua_State* GetLuaState() { return lua_->get(); }
    ServerAPI& GetServer() { return server_; }
    ExporterCSV& GetExporter() { return exporter_; }
    ConnectionManager& GetConnectionManager() { return connectionManager_; }
    SchemeHandlerAndroid& GetAndroidHandler() { return androidHandler_; }
    bool IsSettingsLoaded() const { return settingsLoaded_; }

private:
    friend class TheAppConfigListener;

    void InitUi(UI::Context& context);
    void Build();
    void WriteBackAdbFolder();
    void ApplyOptions();
    void StartThreads();
    // An update check on a thread of its own: it may wait for name lookups, which the main
    // thread never does.
    void StartUpdateCheck(SoftwareUpdateManager::TargetKind kind);
    void DrainDeviceManager();
    // Takes back what was lent to objects that outlive this one.
    void Detach();
    void ShowUpdateFailure(const std::string& reason);
    void CheckForUpdateOnConnection();

    // The threads that may wait for the network.
    struct Threads {
        // Hands them, and the usage hits still being posted, to the end of the program
        // (ShutdownWaits), which waits for them until the deadline after everything else has
        // been taken down.
        ~Threads();
        std::vector<std::unique_ptr<BackgroundThread>> updateChecks;
        std::unique_ptr<BackgroundThread> usage;
        // Set by the owner before it goes; until then nothing is waited for.
        BackgroundThread::Clock::time_point deadline{};
    };

    OptionMap options_;
    bool settingsLoaded_;
    AppCallback& host_;
    ServerAPI server_;
    SchemeHandlerTCP tcpHandler_;
    std::shared_ptr<Android::IDeviceManager> deviceManager_;
    SchemeHandlerAndroid androidHandler_;
    ExporterCSV exporter_;
    ConnectionManager connectionManager_;
    std::unique_ptr<Subscription> statusSubscription_;
    std::unique_ptr<UI::Context> ui_;
    std::unique_ptr<LuaHost> lua_;
    UI::Handle<Desktop> desktop_;
    std::unique_ptr<TheAppConfigListener> configListener_;
    TraceListener traceListener_;
    std::string configPath_;
    const std::string programFolder_;
    // Shared with the threads, which may outlive this object at shutdown.
    std::shared_ptr<UsageStatsGA> usageStats_;
    std::shared_ptr<SoftwareUpdateManager> updateManager_;
    std::shared_ptr<CThreadMessageQueue> mainThreadTasks_;
    std::optional<BackgroundThread::Clock::time_point> closeRequest_;
    // Last, so that it is handed over first, also when construction fails.
    Threads threads_;
};
