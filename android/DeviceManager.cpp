/*
 * Keeps one process-wide device manager, created lazily through a replaceable factory, and tracks
 * the devices adb reports. Update drives the connection: once the connection is idle, it reports
 * adb availability a single time. After that it lists devices whenever more than kPollSeconds have
 * passed, and reapplies each device's options at the same time. Each listing reconciles the kept
 * devices with the reported serial and state pairs, and GetDevices hands out a snapshot of the
 * result together with the connection.
 */
#include "android/DeviceManager.h"

#include "android/AdmTexts.h"
#include "android/DeviceEnumeration.h"

#include <algorithm>

namespace Android {

namespace {

std::shared_ptr<IDeviceManager> g_deviceManager;

}  // namespace

std::shared_ptr<IDeviceManager> CreateDeviceManager(const char* adbPath, bool quiet)
{
    return std::make_shared<DeviceManager>(adbPath, quiet);
}

// Replacing this pointer before the first GetDeviceManager call changes what gets created.
std::shared_ptr<IDeviceManager> (*MakeDeviceManager)(const char*, bool) = CreateDeviceManager;

std::shared_ptr<IDeviceManager> GetDeviceManager(const char* adbPath, bool quiet)
{
    // The arguments are used only when no manager exists; later calls return the existing one
    // until ReleaseDeviceManager.
    if (!g_deviceManager) g_deviceManager = MakeDeviceManager(adbPath, quiet);
    return g_deviceManager;
}

void ReleaseDeviceManager()
{
    g_deviceManager.reset();
}

DeviceManager::DeviceManager(const char* adbPath, bool quiet)
    : connection_(std::make_shared<ADBConnection>(adbPath)),
      quiet_(quiet)
{
}

void DeviceManager::SetMessageLogger(IMessageLogger* logger)
{
    connection_->SetMessageLogger(logger);
}

void DeviceManager::SetAdbPath(const std::string& path)
{
    connection_ = std::make_shared<ADBConnection>(path.c_str());
    // The next Update reports availability again for the new connection, and polling resumes after
    // that.
    availabilityReported_ = false;
    // A listing queued on the old connection never completes now: waiting for it would stop
    // the polling for good.
    listingPending_ = false;
}

void DeviceManager::RefreshDevices()
{
    // Only one listing is in flight at a time, and the timer restarts when a listing is sent.
    if (listingPending_) return;
    refreshTimer_ = 0;
    listingPending_ = true;
    std::weak_ptr<IDeviceManager> weak = GetRef();
    ADBConnection* connection = connection_.get();
    connection_->ListDevices(
        nullptr, [weak, connection](OpStatus status, std::string text, DeviceList& pairs) {
            // The connection may outlive the manager, or have been replaced by another.
            auto self = weak.lock();
            auto* manager = static_cast<DeviceManager*>(self.get());
            // Results that arrive from a replaced connection are dropped.
            if (manager && manager->connection_.get() == connection)
                manager->OnDevicesListed(status, text, pairs);
        });
}

void DeviceManager::Update(double seconds)
{
    connection_->Update(seconds);
    if (availabilityReported_) {
        if (!connection_->IsAdbFound()) return;
        refreshTimer_ += seconds;
        // Because refreshTimer_ starts above kPollSeconds, the first poll happens right after the
        // availability report. A held connection skips the poll without resetting the timer, so
        // the poll is retried on the next Update.
        if (refreshTimer_ <= kPollSeconds) return;
        if (connection_->UpdateHold(seconds)) return;
        RefreshDevices();
        // A copy is iterated so the loop stays valid if devices_ changes during the calls.
        std::vector<std::shared_ptr<Device>> devices = devices_;
        for (const auto& device : devices) device->ReapplyOptions();
        return;
    }
    // Availability is reported once, after the connection is no longer busy, and the error goes
    // out only when quiet_ is off.
    if (connection_->IsBusy()) return;
    availabilityReported_ = true;
    const bool found = connection_->IsAdbFound();
    Notify(&IDeviceManagerListener::OnAdbAvailability, found);
    if (!found && !quiet_)
        Notify(&IDeviceManagerListener::OnError, GetRef(), Utf8Text(g_strOrv.adm.unable_find_adb));
}

void DeviceManager::OnDevicesListed(OpStatus status, const std::string& text, DeviceList& pairs)
{
    std::shared_ptr<IDeviceManager> self = GetRef();
    listingPending_ = false;
    // A failed listing leaves the device list untouched.
    if (status != OpSuccess) {
        Notify(&IDeviceManagerListener::OnError, self, text);
        return;
    }
    devices_.reserve(pairs.size());
    // The first successful listing always notifies, even when no devices are found.
    bool changed = firstListing_;
    firstListing_ = false;
    // A device is identified by serial and state together, so a state change removes the old
    // device with a lost-connection report and creates a new one.
    auto listed = [&pairs](const std::shared_ptr<Device>& device) {
        return std::find(pairs.begin(), pairs.end(),
                         std::make_pair(device->GetSerial(), device->GetState())) != pairs.end();
    };
    for (size_t i = 0; i < devices_.size();) {
        if (listed(devices_[i])) {
            ++i;
            continue;
        }
        std::shared_ptr<Device> lost = devices_[i];
        devices_.erase(devices_.begin() + static_cast<long>(i));
        lost->ReportConnectionLost();
        changed = true;
    }
    for (const auto& pair : pairs) {
        bool known = std::any_of(
            devices_.begin(), devices_.end(), [&pair](const std::shared_ptr<Device>& device) {
                return device->GetSerial() == pair.first && device->GetState() == pair.second;
            });
        if (known) continue;
        devices_.push_back(Device::Create(connection_, pair, installOptions_, showAllActivities_,
                                          packageDirectory_, skipUsapCheck_));
        changed = true;
    }
    if (changed) Notify(&IDeviceManagerListener::OnDeviceListChanged, self);
}

// The enumeration copies the current list, so later changes do not reach it.
std::shared_ptr<IDeviceEnumeration> DeviceManager::GetDevices()
{
    return std::make_shared<DeviceEnumeration>(
        connection_, std::vector<std::shared_ptr<IDevice>>(devices_.begin(), devices_.end()));
}

void DeviceManager::SetInstallOptions(int options)
{
    // Devices created later receive the stored value through Device::Create.
    if (options == installOptions_) return;
    installOptions_ = options;
    for (const auto& device : devices_) device->SetInstallOptions(options);
}

void DeviceManager::SetShowAllActivities(bool show)
{
    if (show == showAllActivities_) return;
    showAllActivities_ = show;
    for (const auto& device : devices_) device->SetShowAllActivities(show);
}

}  // namespace Android
