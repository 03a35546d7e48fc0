#pragma once
// A stand-in for the six functions of libpci that the system description calls: a scripted
// bus of devices with their names, an error that libpci would report at a chosen call, and a
// record of what the caller asked for. One instance at a time (the functions carry no
// context); it must outlive every scan that uses its table.
#include "services/PciDevices.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <pci/pci.h>
#include <string>
#include <vector>

namespace test {

struct FakePciDevice {
    uint16_t vendorId = 0;
    uint16_t deviceId = 0;
    uint16_t deviceClass = 0;
    const char* vendorName = nullptr;  // null: the lookup answers null
    const char* deviceName = nullptr;
};

class FakePciLibrary {
public:
    enum class FailAt { Nothing, Init, ScanBus, FillInfo, LookUp, Cleanup };

    explicit FakePciLibrary(std::vector<FakePciDevice> devices) : devices_(std::move(devices))
    {
        active_ = this;
    }
    ~FakePciLibrary() { active_ = nullptr; }
    FakePciLibrary(const FakePciLibrary&) = delete;
    FakePciLibrary& operator=(const FakePciLibrary&) = delete;

    const PciFunctions& Functions() const
    {
        static const PciFunctions functions{&Alloc,    &Init,       &ScanBus,
                                            &FillInfo, &LookUpName, &Cleanup};
        return functions;
    }

    FailAt failAt = FailAt::Nothing;
    int failAtCall = 1;  // the n-th call of the failing kind reports the error

    // Observed.
    int allocations = 0;
    int cleanups = 0;
    std::vector<int> lookUpFlags;
    std::vector<unsigned> lookUpModes;  // the access object's lookup mode at each lookup
    bool errorHandlerReturned = false;

private:
    static FakePciLibrary& Active() { return *active_; }

    // Reports the error as libpci does when this call is the scripted one.
    static void MaybeFail(pci_access* access, FailAt at)
    {
        FakePciLibrary& fake = Active();
        if (fake.failAt != at || ++fake.callsOfFailingKind_ != fake.failAtCall) return;
        access->error(const_cast<char*>("fake failure %d"), 1);
        fake.errorHandlerReturned = true;  // a real libpci would go on with broken state
    }

    static pci_access* Alloc()
    {
        ++Active().allocations;
        auto* access = new pci_access{};
        access->id_lookup_mode = PCI_LOOKUP_CACHE | PCI_LOOKUP_NETWORK;
        return access;
    }

    static void Init(pci_access* access) { MaybeFail(access, FailAt::Init); }

    static void ScanBus(pci_access* access)
    {
        FakePciLibrary& fake = Active();
        pci_dev** tail = &access->devices;
        for (size_t i = 0; i < fake.devices_.size(); ++i) {
            auto* device = new pci_dev{};
            device->access = access;
            device->func = static_cast<uint8_t>(i);  // the index into the script
            *tail = device;
            tail = &device->next;
            if (i == 0) MaybeFail(access, FailAt::ScanBus);
        }
    }

    static int FillInfo(pci_dev* device, int flags)
    {
        MaybeFail(device->access, FailAt::FillInfo);
        const FakePciDevice& script = Active().devices_.at(device->func);
        device->vendor_id = script.vendorId;
        device->device_id = script.deviceId;
        device->device_class = script.deviceClass;
        device->known_fields = static_cast<unsigned>(flags);
        return flags;
    }

    static char* LookUpName(pci_access* access, char* buffer, int size, int flags, ...)
    {
        FakePciLibrary& fake = Active();
        fake.lookUpFlags.push_back(flags);
        fake.lookUpModes.push_back(access->id_lookup_mode);
        MaybeFail(access, FailAt::LookUp);
        va_list arguments;
        va_start(arguments, flags);
        const int vendorId = va_arg(arguments, int);
        const int deviceId = (flags & PCI_LOOKUP_DEVICE) ? va_arg(arguments, int) : 0;
        va_end(arguments);
        for (const FakePciDevice& script : fake.devices_) {
            if (script.vendorId != vendorId) continue;
            if ((flags & PCI_LOOKUP_DEVICE) && script.deviceId != deviceId) continue;
            const char* name = (flags & PCI_LOOKUP_DEVICE) ? script.deviceName : script.vendorName;
            if (!name) return nullptr;
            std::snprintf(buffer, static_cast<size_t>(size), "%s", name);
            return buffer;
        }
        return nullptr;
    }

    static void Cleanup(pci_access* access)
    {
        ++Active().cleanups;
        for (pci_dev* device = access->devices; device;) {
            pci_dev* next = device->next;
            delete device;
            device = next;
        }
        auto error = access->error;
        delete access;
        if (Active().failAt == FailAt::Cleanup) error(const_cast<char*>("fake failure"));
    }

    std::vector<FakePciDevice> devices_;
    int callsOfFailingKind_ = 0;
    static inline FakePciLibrary* active_ = nullptr;
};

}  // namespace test
