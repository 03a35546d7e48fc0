#include "services/PciDevices.h"

#include <csetjmp>
#include <dlfcn.h>
#include <pci/pci.h>
#include <type_traits>

namespace {

static_assert(std::is_same_v<decltype(PciFunctions::alloc), decltype(&pci_alloc)> &&
              std::is_same_v<decltype(PciFunctions::init), decltype(&pci_init)> &&
              std::is_same_v<decltype(PciFunctions::scanBus), decltype(&pci_scan_bus)> &&
              std::is_same_v<decltype(PciFunctions::fillInfo), decltype(&pci_fill_info)> &&
              std::is_same_v<decltype(PciFunctions::lookupName), decltype(&pci_lookup_name)> &&
              std::is_same_v<decltype(PciFunctions::cleanup), decltype(&pci_cleanup)>);

constexpr int kFillIdentityAndClass = PCI_FILL_IDENT | PCI_FILL_CLASS;
constexpr unsigned kVgaCompatibleClass = 0x0300;
constexpr int kNameBufferSize = 255;

thread_local std::jmp_buf* t_failedCallJump = nullptr;

// libpci calls its error handler where it cannot go on and expects it not to return; its
// default ends the process. This one jumps back out of the call that failed. The handler's
// pointer type carries libpci's own no-return attribute, which clang matches by type.
PCI_NONRET void LeaveFailedCall(char* /*format*/, ...)
{
    std::longjmp(*t_failedCallJump, 1);
}

// Runs call under the jump point of LeaveFailedCall; false when libpci reported an error. The
// frames a jump skips (call's and libpci's) hold only trivially destructible state.
template <typename Call> bool GuardedCall(Call call)
{
    std::jmp_buf jump;
    t_failedCallJump = &jump;
    if (setjmp(jump) != 0) {
        t_failedCallJump = nullptr;
        return false;
    }
    call();
    t_failedCallJump = nullptr;
    return true;
}

template <typename Function> bool Resolve(void* handle, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

// The answer up to and including its first blank; the whole answer without one.
std::string VendorWord(const std::string& vendor)
{
    const size_t blank = vendor.find(' ');
    return blank == std::string::npos ? vendor : vendor.substr(0, blank + 1);
}

// The text between the first "[" and the last "]" after it; the whole answer without them.
std::string ModelName(const std::string& device)
{
    const size_t open = device.find('[');
    if (open == std::string::npos) return device;
    const size_t close = device.rfind(']');
    if (close == std::string::npos || close < open) return device;
    return device.substr(open + 1, close - open - 1);
}

// One scan of the bus. The first error that libpci reports ends it: what libpci holds may
// then be half built, so only its clean-up is still called.
class Scan {
public:
    Scan(const PciFunctions& pci, pci_access* access) : pci_(pci), access_(access) {}

    bool Failed() const { return failed_; }

    void Start()
    {
        Guard([&] {
            pci_.init(access_);
            pci_.scanBus(access_);
        });
    }

    std::vector<pci_dev*> VgaDevices()
    {
        std::vector<pci_dev*> found;
        for (pci_dev* device = access_->devices; device && !failed_; device = device->next) {
            if (!Guard([&] { pci_.fillInfo(device, kFillIdentityAndClass); })) break;
            if (device->device_class == kVgaCompatibleClass) found.push_back(device);
        }
        return found;
    }

    // False when the call does not answer with the buffer.
    bool LookUp(int flags, int vendorId, int deviceId, std::string& name)
    {
        char* answer = nullptr;
        if (!Guard([&] {
                answer =
                    pci_.lookupName(access_, buffer_, kNameBufferSize, flags, vendorId, deviceId);
            }))
            return false;
        if (answer != buffer_) return false;
        name = buffer_;
        return true;
    }

private:
    template <typename Call> bool Guard(Call call)
    {
        failed_ = failed_ || !GuardedCall(call);
        return !failed_;
    }

    const PciFunctions& pci_;
    pci_access* access_;
    char buffer_[kNameBufferSize] = {};
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<PciLibrary> PciLibrary::Open(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        void* handle = dlopen(name.c_str(), RTLD_LAZY);
        if (!handle) continue;
        PciFunctions functions{};
        if (Resolve(handle, "pci_alloc", functions.alloc) &&
            Resolve(handle, "pci_init", functions.init) &&
            Resolve(handle, "pci_scan_bus", functions.scanBus) &&
            Resolve(handle, "pci_fill_info", functions.fillInfo) &&
            Resolve(handle, "pci_lookup_name", functions.lookupName) &&
            Resolve(handle, "pci_cleanup", functions.cleanup))
            return std::unique_ptr<PciLibrary>(new PciLibrary(handle, functions));
        dlclose(handle);
    }
    return nullptr;
}

PciLibrary::PciLibrary(void* handle, const PciFunctions& functions)
    : handle_(handle),
      functions_(functions)
{
}

PciLibrary::~PciLibrary()
{
    dlclose(handle_);
}

std::vector<GraphicsDeviceInfo> ListVgaDevices(const PciFunctions& pci)
{
    pci_access* access = pci.alloc();
    if (!access) return {};
    access->error = &LeaveFailedCall;
    access->id_lookup_mode &= ~PCI_LOOKUP_NETWORK;  // names come from the local lists only

    std::vector<GraphicsDeviceInfo> devices;
    Scan scan(pci, access);
    scan.Start();
    for (pci_dev* device : scan.VgaDevices()) {
        std::string vendor;
        std::string model;
        if (!scan.LookUp(PCI_LOOKUP_VENDOR, device->vendor_id, 0, vendor) ||
            !scan.LookUp(PCI_LOOKUP_DEVICE, device->vendor_id, device->device_id, model)) {
            if (scan.Failed()) break;
            continue;
        }
        GraphicsDeviceInfo info;
        info.name = VendorWord(vendor) + ModelName(model);
        info.vendorId = device->vendor_id;
        info.deviceId = device->device_id;
        info.reportable = 1;
        devices.push_back(std::move(info));
    }
    // When this reports an error too, the access object is left as it is.
    GuardedCall([&] { pci.cleanup(access); });
    return devices;
}
