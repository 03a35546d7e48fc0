#pragma once
// The Android device rows of the connection dialog: one per device of the manager's
// enumeration, in its order, with the serial shown and the address "android://" + serial.
#include "server/ConnectionAddress.h"

#include <string>
#include <vector>

namespace Android {
class IDeviceManager;
}

struct DeviceRow {
    std::wstring serial;
    ConnectionAddress address;
};

std::vector<DeviceRow> ListDeviceRows(Android::IDeviceManager& manager);
