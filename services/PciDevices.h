#pragma once
// The VGA-compatible display controllers of the PCI bus, named through libpci, which is
// loaded at run time when the host has it.
#include "services/GraphicsDeviceInfo.h"

#include <memory>
#include <string>
#include <vector>

struct pci_access;
struct pci_dev;

// The six functions of libpci that the scan calls.
struct PciFunctions {
    pci_access* (*alloc)();
    void (*init)(pci_access*);
    void (*scanBus)(pci_access*);
    int (*fillInfo)(pci_dev*, int);
    char* (*lookupName)(pci_access*, char*, int, int, ...);
    void (*cleanup)(pci_access*);
};

// A loaded libpci, closed with the object.
class PciLibrary {
public:
    // The first of the names that loads and has all six functions; null when none does.
    static std::unique_ptr<PciLibrary> Open(const std::vector<std::string>& names);
    ~PciLibrary();
    PciLibrary(const PciLibrary&) = delete;
    PciLibrary& operator=(const PciLibrary&) = delete;

    const PciFunctions& Functions() const { return functions_; }

private:
    PciLibrary(void* handle, const PciFunctions& functions);

    void* handle_;
    PciFunctions functions_;
};

// Each device of class 0x0300 as the vendor word followed by the model: "NVIDIA GeForce GTX
// 1050 Ti" from "NVIDIA Corporation" and "GP107 [GeForce GTX 1050 Ti]". A device whose names
// cannot be looked up is left out; an error that libpci reports ends the scan, with the
// devices named so far.
std::vector<GraphicsDeviceInfo> ListVgaDevices(const PciFunctions& pci);
