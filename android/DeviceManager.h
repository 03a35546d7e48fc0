/*
 * Declares the manager that owns the adb connection and the device list. It also keeps the
 * settings handed to each new device and the polling state that Update and RefreshDevices share.
 */
#pragma once
#include "android/ADBConnection.h"
#include "android/Device.h"
#include "android/IDeviceManager.h"
#include "android/RefCountedObject.h"

#include <memory>
#include <string>
#include <vector>

namespace Android {

class DeviceManager final : public IDeviceManager,
                            public ListenableObject<IDeviceManagerListener>,
                            public RefCountedObject<IDeviceManager> {
public:
    // Seconds between device listings once adb availability has been reported.
    static constexpr double kPollSeconds = 3.0;
    // Install options given to every device until SetInstallOptions changes them.
    static constexpr int kDefaultInstallOptions = 83;

    DeviceManager(const char* adbPath, bool quiet);

    void SetMessageLogger(IMessageLogger* logger) override;
    void SetAdbPath(const std::string& path) override;
    void SetSkipUsapCheck(bool skip) override { skipUsapCheck_ = skip; }
    void RefreshDevices() override;
    void Update(double seconds) override;
    std::shared_ptr<IDeviceEnumeration> GetDevices() override;
    void SetInstallOptions(int options) override;
    int GetInstallOptions() override { return installOptions_; }
    bool IsBusy() override { return connection_->IsBusy(); }
    bool IsAdbFound() override { return connection_->IsAdbFound(); }
    bool IsAdbOutputTooLarge() override { return connection_->IsVersionOutputTooLarge(); }
    void SetPackageDirectory(const std::string& folder) override { packageDirectory_ = folder; }
    std::string GetPackageDirectory() override { return packageDirectory_; }
    void SetShowAllActivities(bool show) override;

private:
    void OnDevicesListed(OpStatus status, const std::string& text, DeviceList& pairs);

    std::vector<std::shared_ptr<Device>> devices_;
    std::shared_ptr<ADBConnection> connection_;
    double refreshTimer_ =
        4.0;  // above the period: the first listing follows the availability report
    // Set while a listing is in flight; cleared by the listing's result or by SetAdbPath.
    bool listingPending_ = false;
    bool availabilityReported_ = false;
    bool showAllActivities_ = false;
    int installOptions_ = kDefaultInstallOptions;
    // When set, suppresses the error notification if adb is not found.
    bool quiet_;
    std::string packageDirectory_;
    // Makes the first successful listing notify listeners even when nothing changed.
    bool firstListing_ = true;
    bool skipUsapCheck_ = false;
};

}  // namespace Android
