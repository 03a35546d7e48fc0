#pragma once
// The process-wide entry to Android targets: polls adb for attached devices and keeps one
// device object per listed (serial, state).
#include "ServerAPI/IMessageLogger.h"
#include "android/IDeviceEnumeration.h"
#include "android/ListenableObject.h"

#include <memory>
#include <string>

namespace Android {

class IDeviceManager;

class IDeviceManagerListener {
public:
    virtual void OnDeviceListChanged(std::shared_ptr<IDeviceManager>) {}
    virtual void OnError(std::shared_ptr<IDeviceManager>, std::string /*text*/) {}
    virtual void OnAdbAvailability(bool /*found*/) {}

protected:
    ~IDeviceManagerListener() = default;
};

class IDeviceManager : public virtual IListenableObject<IDeviceManagerListener> {
public:
    virtual void SetMessageLogger(IMessageLogger* logger) = 0;
    virtual void SetAdbPath(const std::string& path) = 0;
    virtual void SetSkipUsapCheck(bool skip) = 0;
    virtual void RefreshDevices() = 0;
    virtual void Update(double seconds) = 0;
    virtual std::shared_ptr<IDeviceEnumeration> GetDevices() = 0;
    virtual void SetInstallOptions(int options) = 0;
    virtual int GetInstallOptions() = 0;
    virtual bool IsBusy() = 0;
    virtual bool IsAdbFound() = 0;
    // Not found because the adb program's version output was too large (it was stopped).
    virtual bool IsAdbOutputTooLarge() = 0;
    virtual void SetPackageDirectory(const std::string& folder) = 0;
    virtual std::string GetPackageDirectory() = 0;
    virtual void SetShowAllActivities(bool show) = 0;
    virtual ~IDeviceManager() = default;
};

std::shared_ptr<IDeviceManager> CreateDeviceManager(const char* adbPath, bool quiet);
// What GetDeviceManager makes a new manager with: CreateDeviceManager, or a test's stand-in.
extern std::shared_ptr<IDeviceManager> (*MakeDeviceManager)(const char* adbPath, bool quiet);
// The process-wide manager, created with these arguments when there is none.
std::shared_ptr<IDeviceManager> GetDeviceManager(const char* adbPath, bool quiet);
void ReleaseDeviceManager();

}  // namespace Android
