#pragma once
#include "android/IDeviceEnumeration.h"

#include <memory>
#include <vector>

namespace Android {

class ADBConnection;

class DeviceEnumeration final : public IDeviceEnumeration {
public:
    // Holding the connection keeps the devices' command queue alive with the snapshot.
    DeviceEnumeration(std::shared_ptr<ADBConnection> connection,
                      const std::vector<std::shared_ptr<IDevice>>& devices);

    int GetCount() override;
    std::shared_ptr<IDevice> GetItem(int index) override;

private:
    std::shared_ptr<ADBConnection> connection_;
    std::vector<std::shared_ptr<IDevice>> devices_;
};

}  // namespace Android
