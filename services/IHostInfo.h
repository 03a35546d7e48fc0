#pragma once
// Who asks the update service: the product's own version, the operating-system code and the
// host's graphics devices with their driver versions.
#include "services/GraphicsDeviceInfo.h"
#include "services/VersionComparison.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// The key of a device in the update document's driver maps: device id x 2^32 + vendor id.
inline uint64_t DeviceKey(uint32_t deviceId, uint32_t vendorId)
{
    return (uint64_t(deviceId) << 32) | vendorId;
}

class IHostInfo {
public:
    virtual ~IHostInfo() = default;
    virtual bool IsReleaseBuild() const = 0;
    virtual int32_t GetMajorVersion() const = 0;
    virtual int32_t GetMinorVersion() const = 0;
    virtual int32_t GetBuildNumber() const = 0;
    virtual int32_t GetOsType() const = 0;
    virtual void SetVersion(bool release, int32_t major, int32_t minor, int32_t build) = 0;
    virtual void ResetVersion() = 0;
    virtual const char* GetText() const = 0;
    // Index below GetDeviceCount; 0 or the empty text otherwise.
    virtual uint64_t GetDeviceIds(int32_t index) const = 0;
    virtual VersionTriple GetVersion() const = 0;
    virtual const std::string& GetDeviceDriverVersion(int32_t index) const = 0;
    virtual int32_t GetDeviceCount() const = 0;
};

// Every host information object is made through this process-wide pointer, which holds
// CreateDefaultHostInfo.
using HostInfoFactory = std::unique_ptr<IHostInfo> (*)();
extern std::atomic<HostInfoFactory> g_hostInfoFactory;

inline std::unique_ptr<IHostInfo> MakeHostInfo()
{
    return g_hostInfoFactory.load()();
}
