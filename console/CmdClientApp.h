#pragma once
// The console client's application object: the connection, Android, export and scripting
// machinery without a window, ticked from the program's one loop.
#include "IAppBase.h"
#include "ServerAPI/IConnectionStatusListener.h"
#include "ServerAPI/IServerListener.h"
#include "android/IDeviceManager.h"
#include "android/SchemeHandlerAndroid.h"
#include "console/ConsoleLoggerAdapter.h"
#include "console/FailureLogger.h"
#include "server/ConnectionManager.h"
#include "server/ExporterCSV.h"
#include "server/SchemeHandlerTCP.h"
#include "server/ServerAPI.h"
#include "server/TraceListener.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LuaHost;

struct RecordedMessage {
    int32_t level;
    std::wstring text;
};

class CmdClientApp final : public IServerListener,
                           public IConnectionStatusListener,
                           public IAppBase {
public:
    CmdClientApp();
    ~CmdClientApp() override;
    CmdClientApp(const CmdClientApp&) = delete;
    CmdClientApp& operator=(const CmdClientApp&) = delete;

    void Start();
    void Tick();
    // For an "android" target, before Start: adb looked for, the first device listing over.
    void WaitForDevices();
    ConnectionState GetConnectionState();
    std::shared_ptr<Android::IDeviceManager> GetDeviceManager() const { return deviceManager_; }
    void CloseLua();

    // IServerListener
    void OnMessage(const std::wstring& text, int level) override;
    void OnMetricListChanged() override;
    void OnApplicationsChanged() override;
    void OnSelectedApplicationChanged() override;

    // IAppBase
    void ExitOnError() override;
    void Quit() override;

    // IConnectionStatusListener
    void OnConnectionStateChanged() override;
    void OnStatusMessage(const std::wstring& text, int code) override;

private:
    void Detach();
    void RecordMessage(const std::wstring& text, int32_t level);
    void PrintRecordedMessages() const;
    void OpenLua();
    void RunDefaultScript();
    void PrintApplicationTable();
    void SelectRequestedApplication();
    bool HandshakeOutlivedTimeout(uint64_t now);
    uint64_t CsvReaderDeadline() const;

    uint64_t lastTickTime_;
    uint64_t startTime_;
    uint64_t connectedTime_ = 0;
    uint64_t firstMetricListTime_ = 0;
    std::unique_ptr<LuaHost> lua_;  // null after CloseLua
    ServerAPI server_;
    TraceListener traceListener_;
    std::unique_ptr<Subscription> traceSubscription_;
    uint32_t lastCurrentApplicationId_;
    uint32_t lastSelectedApplicationId_;
    SchemeHandlerTCP tcpHandler_;
    std::shared_ptr<Android::IDeviceManager> deviceManager_;
    SchemeHandlerAndroid androidHandler_;
    ConnectionManager connectionManager_;
    FailureLogger exportFailure_;   // outlives the exporter that reports to it
    FailureLogger captureFailure_;  // the -c capture's; the trace writer's is unset in Detach
    ExporterCSV exporter_;
    ConsoleLoggerAdapter logger_;
    std::unique_ptr<Subscription> serverSubscription_;
    std::unique_ptr<Subscription> statusSubscription_;
    // Messages of the connection, each once: the errors are printed when the run ends.
    static constexpr size_t kMaxRecordedMessages = 100;
    std::vector<RecordedMessage> messages_;
};

// The program entry's work: parse, build, connect and tick until the run ends.
int RunConsoleClient(int argc, char** argv);
