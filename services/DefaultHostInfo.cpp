/*
 * Guards the release flag and version with a mutex, so SetVersion and the getters may run on
 * different threads. The device list and text are const and empty, so every device query takes its
 * out-of-range branch.
 */
#include "services/DefaultHostInfo.h"

std::atomic<HostInfoFactory> g_hostInfoFactory{&CreateDefaultHostInfo};

std::unique_ptr<IHostInfo> CreateDefaultHostInfo()
{
    return std::make_unique<DefaultHostInfo>();
}

bool DefaultHostInfo::IsReleaseBuild() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return release_;
}

VersionTriple DefaultHostInfo::GetVersion() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return version_;
}

void DefaultHostInfo::SetVersion(bool release, int32_t major, int32_t minor, int32_t build)
{
    std::lock_guard<std::mutex> lock(lock_);
    release_ = release;
    version_ = {major, minor, build};
}

void DefaultHostInfo::ResetVersion()
{
    // Going through SetVersion takes the lock once for all four fields.
    SetVersion(true, kBuiltInVersion.major, kBuiltInVersion.minor, kBuiltInVersion.build);
}

uint64_t DefaultHostInfo::GetDeviceIds(int32_t index) const
{
    // No lock is taken because devices_ is const.
    if (index < 0 || index >= GetDeviceCount()) return 0;
    const GraphicsDeviceInfo& device = devices_[size_t(index)];
    return DeviceKey(device.deviceId, device.vendorId);
}

const std::string& DefaultHostInfo::GetDeviceDriverVersion(int32_t index) const
{
    // The static empty string keeps the returned reference valid after the call.
    static const std::string kNone;
    if (index < 0 || index >= GetDeviceCount()) return kNone;
    return devices_[size_t(index)].driverVersion;
}
