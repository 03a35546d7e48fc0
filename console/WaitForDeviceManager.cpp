#include "console/WaitForDeviceManager.h"

#include "Utils/TimeUtils.h"
#include "config/MessageCatalogue.h"
#include "config/OrvException.h"

namespace {

// Tells whether the device manager's first device listing has ended, listed or failed.
class FirstListingWatch final : public Android::IDeviceManagerListener {
public:
    void OnDeviceListChanged(std::shared_ptr<Android::IDeviceManager>) override { ended = true; }
    void OnError(std::shared_ptr<Android::IDeviceManager>, std::string) override { ended = true; }
    bool ended = false;
};

}  // namespace

uint64_t WaitForDeviceManager(Android::IDeviceManager& manager, const MicrosecondClock& clock,
                              uint64_t lastPump, uint64_t listingDeadline)
{
    // adb runs as a child process: a pass that found nothing to do pauses rather than burn a core.
    constexpr uint64_t kPassMicroseconds = 1000;
    FirstListingWatch watch;
    const std::unique_ptr<Android::Subscription> subscription = manager.Subscribe(&watch);
    const auto pump = [&] {
        const uint64_t now = clock();
        manager.Update(static_cast<double>(now - lastPump) / 1e6);
        lastPump = now;
    };
    pump();
    while (manager.IsBusy()) {
        OS_UTILS::SleepMicroseconds(kPassMicroseconds);
        pump();
    }
    if (manager.IsAdbOutputTooLarge()) throw CATALOGUE_FAILURE(clientcmd.adb_output_too_large);
    if (!manager.IsAdbFound()) throw CATALOGUE_FAILURE(clientcmd.unable_find_adb);
    while (!watch.ended && lastPump < listingDeadline) {
        OS_UTILS::SleepMicroseconds(kPassMicroseconds);
        pump();
    }
    return lastPump;
}
