#pragma once
// The "android" connection scheme: picks a device of the shared manager, has it initialise,
// then stands in for the measurement server towards ServerAPI (the device's applications are
// the server's list); a selected application is started for analysis behind a forwarded port
// and the transport connects to the measurement server inside it. Main thread only.
#include "ServerAPI/ISchemeHandler.h"
#include "ServerAPI/IServer.h"
#include "ServerAPI/IServerListener.h"
#include "ServerAPI/MessageHeader.h"
#include "Utils/TransportTCP.h"
#include "android/IApplication.h"
#include "android/IDevice.h"
#include "android/IDeviceManager.h"
#include "server/ClientCommandInterceptor.h"
#include "server/ConnectionAddress.h"
#include "server/ServerCommandInterceptor.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class ServerAPI;

class SchemeHandlerAndroid : public ISchemeHandler,
                             public IServer,
                             public IServerListener,
                             public IConnectionStatusListener,
                             public Android::IDeviceManagerListener,
                             public Android::IDeviceListener,
                             public Android::IApplicationListener {
public:
    // Local ports tried for the forward to the measurement server's port on the device.
    static constexpr int kFirstLocalPort = 27062;
    static constexpr int kLocalPortLimit = 37071;
    static constexpr int kDevicePort = kDefaultServerPort;

    SchemeHandlerAndroid(ServerAPI* server, std::shared_ptr<Android::IDeviceManager> deviceManager);
    ~SchemeHandlerAndroid() override;
    SchemeHandlerAndroid(const SchemeHandlerAndroid&) = delete;
    SchemeHandlerAndroid& operator=(const SchemeHandlerAndroid&) = delete;

    // ISchemeHandler; flag is handed to the device's Initialize (extract icons).
    void Update(double elapsedSeconds) override;
    void Connect(const ConnectionAddress& address, bool flag) override;
    void Disconnect() override;
    ConnectionState GetState() override;
    ConnectionAddress GetAddress() override;
    std::unique_ptr<Subscription> AddStatusListener(IConnectionStatusListener* listener) override;

    // IServer (ServerAPI calls these while the handler is attached)
    void SelectApplication(uint32_t id, uint32_t pid, const wchar_t* arguments) override;
    bool OnApplicationList(const std::vector<ApplicationInfo>& applications) override;
    void ConnectApplication(const ConnectionAddress& address) override;
    bool GetApplicationAddress(ConnectionAddress& address) override;
    bool IsApplicationConnection() override;

    // Android::IDeviceManagerListener
    void OnDeviceListChanged(std::shared_ptr<Android::IDeviceManager>) override {}
    void OnError(std::shared_ptr<Android::IDeviceManager> manager, std::string text) override;

    // Android::IDeviceListener
    void OnServerAddress(std::shared_ptr<Android::IDevice> device,
                         const std::string& address) override;
    void OnInitialized(std::shared_ptr<Android::IDevice> device) override;
    void OnError(std::shared_ptr<Android::IDevice> device, const std::string& text) override;
    void OnOptionsApplied(std::shared_ptr<Android::IDevice> device) override;
    void OnServerReady(std::shared_ptr<Android::IDevice> device) override;

    // Android::IApplicationListener
    void OnStarted(std::shared_ptr<Android::IApplication> application) override;
    void OnError(std::shared_ptr<Android::IApplication> application,
                 const std::string& text) override;

    // IConnectionStatusListener: the transport's reports; the handler's own go through the
    // second one too.
    void OnConnectionStateChanged() override;
    void OnStatusMessage(const std::wstring& text, int code) override;

    // Settings
    // Puts the folder in front of the PATH saved at construction (adb is looked up there).
    void SetAdbPath(const std::string& folder);
    void SetVoltageFile(const std::wstring& path);
    void SetCurrentFile(const std::wstring& path);
    void SetVsyncControlEnabled(bool on) { vsyncControl_ = on; }
    bool IsVsyncControlEnabled() const { return vsyncControl_; }
    void SetFineGrained(bool on) { fineGrained_ = on; }
    // Handed to every device manager set afterwards (the folder of the companion package files).
    void SetPackageDirectory(const std::string& folder) { packageDirectory_ = folder; }
    void SetDeviceManager(const std::shared_ptr<Android::IDeviceManager>& deviceManager);

    std::shared_ptr<Android::IDeviceManager> GetDeviceManager() const { return deviceManager_; }
    std::shared_ptr<Android::IDevice> GetDevice() const { return device_; }

private:
    enum PendingAction { kNoAction = 0, kFinishDisconnect = 1, kStartSelected = 2 };

    void ReportStateChange();
    void PickDevice(const ConnectionAddress& address);
    void FinishOptionStep();
    // Application side.
    void OfferApplications();
    void StartSelectedApplication();
    void OpenApplicationLink();
    void DropApplication();
    void ClearSelection();

    std::shared_ptr<Android::IDeviceManager> deviceManager_;
    std::unique_ptr<Android::Subscription> managerSubscription_;
    std::shared_ptr<Android::IDevice> device_;
    std::unique_ptr<Android::Subscription> deviceSubscription_;
    std::shared_ptr<Android::IApplicationEnumeration> applications_;  // held: connected
    std::shared_ptr<Android::IApplication> application_;
    std::unique_ptr<Android::Subscription> applicationSubscription_;
    uint32_t selectedId_ = NO_APPLICATION;
    uint32_t selectedPid_ = 0xffffffff;
    std::string arguments_;  // UTF-8
    ConnectionAddress address_;
    ConnectionAddress applicationAddress_;
    ServerAPI* server_;
    ListenerList<IConnectionStatusListener> statusListeners_;  // newest first
    TransportTCP transport_;
    std::unique_ptr<Subscription> transportSubscription_;
    std::unique_ptr<Subscription> serverSubscription_;
    ServerCommandInterceptor encoder_;
    ClientCommandInterceptor decoder_;
    std::wstring serverAddress_;  // "localhost:" and the forwarded port
    bool connecting_ = false;
    bool fineGrained_ = false;
    std::shared_ptr<Android::IDevice> pendingDevice_;
    PendingAction pendingAction_ = kNoAction;
    bool vsyncControl_ = false;
    std::wstring pendingError_;
    std::string packageDirectory_;
    std::string savedPath_;
    std::wstring voltageFile_;
    std::wstring currentFile_;
};
