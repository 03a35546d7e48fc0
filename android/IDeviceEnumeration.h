#pragma once
// Read-only snapshots of the manager's devices and of a device's applications. A snapshot is
// taken on every request and never follows later changes.
#include <memory>

namespace Android {

class IDevice;
class IApplication;

class IDeviceEnumeration {
public:
    virtual int GetCount() = 0;
    virtual std::shared_ptr<IDevice> GetItem(int index) = 0;  // 0 <= index < GetCount()
    virtual ~IDeviceEnumeration() = default;
};

class IApplicationEnumeration {
public:
    virtual int GetCount() = 0;
    virtual std::shared_ptr<IApplication> GetItem(int index) = 0;  // 0 <= index < GetCount()
    virtual ~IApplicationEnumeration() = default;
};

}  // namespace Android
