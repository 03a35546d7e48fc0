/*
 * Wraps a fixed snapshot of devices together with their connection. GetItem indexes without a
 * check, so callers keep the index within 0 to GetCount()-1.
 */
#include "android/DeviceEnumeration.h"

namespace Android {

DeviceEnumeration::DeviceEnumeration(std::shared_ptr<ADBConnection> connection,
                                     const std::vector<std::shared_ptr<IDevice>>& devices)
    : connection_(std::move(connection)),
      devices_(devices)
{
}

int DeviceEnumeration::GetCount()
{
    return static_cast<int>(devices_.size());
}

std::shared_ptr<IDevice> DeviceEnumeration::GetItem(int index)
{
    return devices_[static_cast<size_t>(index)];
}

}  // namespace Android
