/*
 * Declares the device interface that listeners observe, the option identifiers used to index
 * per-device value arrays, and the record behind each application list entry. Results of device
 * commands reach listeners through IDeviceListener, whose defaults ignore every event, so a
 * listener overrides only what it needs.
 */
#pragma once
// One Android device that adb lists: its interface, its listeners and the records of its
// application list.
#include "android/IDeviceEnumeration.h"
#include "android/ListenableObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Android {

// The values index values_, available_ and defaults_. kDeviceOptionCount counts NoOption as well,
// so such arrays span indices 0 to 4.
enum DeviceOptions : uint32_t {
    NoOption = 0,
    Vsync = 1,
    UsbCharging = 2,
    FrequencyMin = 3,
    FrequencyMax = 4
};
constexpr size_t kDeviceOptionCount = 5;

enum ApplicationCpuAbi : uint32_t { NoAbi = 0, X86 = 1, X86_64 = 2, Arm = 3, Arm64 = 4 };

// Run-as states.
enum : int { RunAsUnknown = 0, RunAsUsable = 1, RunAsPackageUnknown = 2 };

// Analysable states of an application record.
enum : uint32_t { NotAnalyzable = 0, Analyzable = 1, SystemViewEntry = 2 };

class IDevice;

class IDeviceListener {
public:
    virtual void OnInjectionFinished(std::shared_ptr<IDevice>) {}
    // This is sent when a polled server file appears and no completion was given.
    virtual void OnServerFilesFound(std::shared_ptr<IDevice>) {}
    // The address text is the port-forward output, passed on unchanged.
    virtual void OnServerAddress(std::shared_ptr<IDevice>, const std::string& /*address*/) {}
    virtual void OnInitialized(std::shared_ptr<IDevice>) {}
    // For FrequencyMin and FrequencyMax the value is a step index into the frequency list. For
    // UsbCharging it is the number written (4 when on).
    virtual void OnOptionValue(std::shared_ptr<IDevice>, DeviceOptions, int /*value*/) {}
    virtual void OnError(std::shared_ptr<IDevice>, const std::string& /*text*/) {}
    // This is sent only when the ApplyOptions chain reaches its last stage without a failing
    // status.
    virtual void OnOptionsApplied(std::shared_ptr<IDevice>) {}
    virtual void OnNativeActivityStarted(std::shared_ptr<IDevice>) {}
    virtual void OnServerReady(std::shared_ptr<IDevice>) {}

protected:
    // The destructor is protected and not virtual, so a listener cannot be deleted through this
    // interface.
    ~IDeviceListener() = default;
};

class IDevice : public virtual IListenableObject<IDeviceListener> {
public:
    virtual std::string GetSerial() = 0;
    virtual std::string GetState() = 0;
    virtual void Initialize(bool extractIcons) = 0;
    virtual void SetSkipUsapCheck(bool skip) = 0;
    virtual void InjectApplication() = 0;
    virtual std::shared_ptr<IApplicationEnumeration> GetApplications() = 0;
    virtual void ForwardPort(int local, int limit, int remote) = 0;
    virtual void ListConnectionFiles() = 0;
    virtual void CancelCommands() = 0;
    virtual void ApplyOptions() = 0;
    virtual void SetVsync(bool on, bool notify) = 0;
    virtual void SetUsbCharging(bool on, bool notify) = 0;
    // The indices are steps of the frequency list and must satisfy minIndex <= maxIndex < the step
    // count, or the device refuses them with an error.
    virtual void SetFrequencyStep(unsigned minIndex, unsigned maxIndex, bool notify) = 0;
    virtual void SetSelinuxEnforcing(bool on, bool notify) = 0;
    virtual void WriteMonitorAddress(const std::string& text) = 0;
    virtual std::string GetNetworkAddress() = 0;
    virtual void SetAutoApply(bool on) = 0;
    virtual bool GetAutoApply() = 0;
    virtual void SetVsyncControlEnabled(bool on) = 0;
    virtual bool GetVsync() = 0;
    virtual bool IsVsyncAvailable() = 0;
    virtual bool GetUsbCharging() = 0;
    virtual bool IsUsbChargingAvailable() = 0;
    virtual bool IsFrequencyAvailable() = 0;
    virtual bool IsSelinuxEnforcing() = 0;
    virtual int GetFrequencyCount() = 0;
    virtual int GetFrequency(unsigned index) = 0;
    virtual void GetFrequencyStep(int& minIndex, int& maxIndex) = 0;
    virtual int GetRunAsState() = 0;
    virtual void ReadVsync() = 0;
    virtual void ReadUsbCharging() = 0;
    virtual void ReadFrequencyStep() = 0;
    virtual void RestartNativeActivity(const std::string& port) = 0;
    virtual bool IsRooted() = 0;
    virtual bool IsArm() = 0;
    virtual bool IsReferenceBoard() = 0;
    virtual ~IDevice() = default;
};

}  // namespace Android

// One entry of a device's application list.
struct ApplicationRecord {
    std::string component;  // "package/activity", three backslashes before every "$"
    std::string label;
    std::string category;
    // Holds NotAnalyzable, Analyzable or SystemViewEntry.
    uint32_t analyzableState = Android::NotAnalyzable;
    uint32_t abi = Android::NoAbi;
    std::shared_ptr<std::vector<unsigned char>> icon;
    bool launcher = false;
};
