#pragma once
#include "android/IDevice.h"
#include "android/IDeviceEnumeration.h"

#include <memory>
#include <vector>

namespace Android {

class IApplication;

// One new application per record, in list order; each shares ownership of the device.
class ApplicationEnumeration final : public IApplicationEnumeration {
public:
    ApplicationEnumeration(std::shared_ptr<IDevice> device,
                           const std::vector<ApplicationRecord>& records);

    int GetCount() override;
    std::shared_ptr<IApplication> GetItem(int index) override;

private:
    std::vector<std::shared_ptr<IApplication>> applications_;
};

}  // namespace Android
