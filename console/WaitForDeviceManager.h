#pragma once
// The console client's wait at start for an "android" target: adb looked for and the first
// device listing over, so that the first connection attempt finds its device.
#include "android/IDeviceManager.h"

#include <cstdint>
#include <functional>

// Monotonic time in microseconds.
using MicrosecondClock = std::function<uint64_t()>;

// Pumps the manager while it is busy finding adb and fails with unable_find_adb when adb is
// missing; then pumps until the first device listing has ended, listed or failed, or the clock
// reaches listingDeadline. Every pump passes the time since the previous one (the first counts
// from lastPump), so the adb queue's per-command time limit holds here too. Returns the clock of
// the last pump.
uint64_t WaitForDeviceManager(Android::IDeviceManager& manager, const MicrosecondClock& clock,
                              uint64_t lastPump, uint64_t listingDeadline);
