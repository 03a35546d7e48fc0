#include "app/DeviceRows.h"

#include "android/IDevice.h"
#include "android/IDeviceManager.h"

#include <algorithm>

std::vector<DeviceRow> ListDeviceRows(Android::IDeviceManager& manager)
{
    std::vector<DeviceRow> rows;
    const std::shared_ptr<Android::IDeviceEnumeration> devices = manager.GetDevices();
    if (!devices) return rows;
    const int count = devices->GetCount();
    rows.reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        DeviceRow row;
        // Serials are ASCII: widened byte by byte.
        for (unsigned char c : devices->GetItem(i)->GetSerial()) row.serial.push_back(wchar_t(c));
        // With the scheme in front, every serial parses.
        row.address = ConnectionAddress::Parse(L"android://" + row.serial);
        rows.push_back(std::move(row));
    }
    return rows;
}
