/*
 * Drives ListVgaDevices through a fake set of libpci functions. It checks which devices are
 * listed, how their names are built from the vendor and device name lookups, that no lookup may
 * use the network, and that a failure raised through the library's error handler ends only the
 * scan. In every case shown the library handle is cleaned up once. PciLibrary::Open is checked
 * last, against real shared objects on this machine.
 */
#include "services/PciDevices.h"

#include "tests/support/FakePciLibrary.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Only the two entries of class 0x0300 are listed; the host bridge (0x0600) and the 0x0302 device
// are left out, as the first test's count of two shows.
const std::vector<test::FakePciDevice> kTwoVgaDevices = {
    {0x8086, 0x0d57, 0x0600, "Intel Corporation", "Host bridge"},
    {0x10de, 0x1c82, 0x0300, "NVIDIA Corporation", "GP107 [GeForce GTX 1050 Ti]"},
    {0x10de, 0x1cb3, 0x0302, "NVIDIA Corporation", "GP107GL [Quadro P400]"},
    {0x1af4, 0x1050, 0x0300, "Red Hat, Inc.", "Virtio GPU"},
};

// Returns only the names of the listed devices, in scan order, so cases can be compared as one
// vector.
std::vector<std::string> ScanNames(const test::FakePciLibrary& fake)
{
    std::vector<std::string> names;
    for (const GraphicsDeviceInfo& device : ListVgaDevices(fake.Functions()))
        names.push_back(device.name);
    return names;
}

TEST(PciDevicesTest, VgaDevicesInScanOrderWithVendorWordAndModel)
{
    test::FakePciLibrary fake(kTwoVgaDevices);
    const std::vector<GraphicsDeviceInfo> devices = ListVgaDevices(fake.Functions());
    // The name joins the vendor's first word to the text inside the device name's brackets. For
    // example, "Red Hat, Inc." with "Virtio GPU", which has no brackets, gives "Red Virtio GPU".
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, "NVIDIA GeForce GTX 1050 Ti");
    EXPECT_EQ(devices[0].vendorId, 0x10deu);
    EXPECT_EQ(devices[0].deviceId, 0x1c82u);
    EXPECT_EQ(devices[0].reportable, 1);
    EXPECT_EQ(devices[0].driverVersion, "");
    EXPECT_EQ(devices[1].name, "Red Virtio GPU");
    // One allocation and one clean-up per scan: the library handle lives only for the length of a
    // call.
    EXPECT_EQ(fake.allocations, 1);
    EXPECT_EQ(fake.cleanups, 1);
}

// The vendor part is the text up to and including the first blank, or the whole vendor name when
// it has no blank, which is why "Matrox" runs straight into "G200eR2". The device part runs from
// the first '[' to the last ']'. When the last ']' comes before the first '[', the whole device
// name is used.
TEST(PciDevicesTest, NamesOfTheLookups)
{
    struct Case {
        const char* vendor;
        const char* device;
        const char* expected;
    } cases[] = {
        {"NVIDIA Corporation", "GP107 [GeForce GTX 1050 Ti]", "NVIDIA GeForce GTX 1050 Ti"},
        {"Matrox", "G200eR2", "MatroxG200eR2"},
        {"Advanced Micro Devices, Inc. [AMD/ATI]",
         "Navi 10 [Radeon RX 5600 OEM/5600 XT / 5700/5700 XT]",
         "Advanced Radeon RX 5600 OEM/5600 XT / 5700/5700 XT"},
        {"Intel Corporation", "UHD [Graphics] 630 [rev]", "Intel Graphics] 630 [rev"},
        {"Intel Corporation", "closing ] before [ opening", "Intel closing ] before [ opening"},
    };
    for (const Case& c : cases) {
        test::FakePciLibrary fake({{0x1234, 0x0001, 0x0300, c.vendor, c.device}});
        EXPECT_EQ(ScanNames(fake), std::vector<std::string>{c.expected}) << c.device;
    }
}

// A device whose vendor or device name lookup returns null is dropped, and the scan goes on to
// later devices.
TEST(PciDevicesTest, ADeviceWhoseNameIsNotFoundIsSkipped)
{
    test::FakePciLibrary fake({{0x1111, 1, 0x0300, nullptr, "Orphan"},
                               {0x2222, 2, 0x0300, "Vendor Two", nullptr},
                               {0x3333, 3, 0x0300, "Vendor Three", "Kept"}});
    EXPECT_EQ(ScanNames(fake), std::vector<std::string>{"Vendor Kept"});
}

TEST(PciDevicesTest, NamesAreLookedUpLocallyOnly)
{
    test::FakePciLibrary fake(kTwoVgaDevices);
    ListVgaDevices(fake.Functions());
    // Each listed device gets two lookups, flagged 1 and then 2, so two devices give four.
    EXPECT_EQ(fake.lookUpFlags, (std::vector<int>{1, 2, 1, 2}));
    ASSERT_EQ(fake.lookUpModes.size(), 4u);
    for (unsigned mode : fake.lookUpModes) EXPECT_EQ(mode & PCI_LOOKUP_NETWORK, 0u);
}

// failAtCall counts calls of the function named by failAt. Two lookups are made per listed device,
// so LookUp call 3 is the second device's vendor name, and the name of the first device survives.
// A failure inside clean-up still returns both names.
TEST(PciDevicesTest, AnErrorReportedByLibpciEndsTheScanNotTheProcess)
{
    using FailAt = test::FakePciLibrary::FailAt;
    struct Case {
        const char* name;
        FailAt at;
        int call;
        std::vector<std::string> names;
        int cleanups;
    } cases[] = {
        {"init", FailAt::Init, 1, {}, 1},
        {"bus scan", FailAt::ScanBus, 1, {}, 1},
        {"first device's information", FailAt::FillInfo, 1, {}, 1},
        {"third device's information", FailAt::FillInfo, 3, {}, 1},
        {"second device's vendor name", FailAt::LookUp, 3, {"NVIDIA GeForce GTX 1050 Ti"}, 1},
        {"clean-up", FailAt::Cleanup, 1, {"NVIDIA GeForce GTX 1050 Ti", "Red Virtio GPU"}, 1},
    };
    for (const Case& c : cases) {
        test::FakePciLibrary fake(kTwoVgaDevices);
        fake.failAt = c.at;
        fake.failAtCall = c.call;
        EXPECT_EQ(ScanNames(fake), c.names) << c.name;
        EXPECT_EQ(fake.cleanups, c.cleanups) << c.name;
        // The fake notes whether control ever came back from the error handler into the library; a
        // scan that ends correctly never returns there.
        EXPECT_FALSE(fake.errorHandlerReturned) << c.name;
    }
}

// Open tries the names in order and keeps the first that both loads and provides all six
// functions. This assertion needs libpci.so.3 to be installed on the machine.
TEST(PciLibraryTest, TheFirstNameWithAllSixFunctionsIsUsed)
{
    EXPECT_EQ(PciLibrary::Open({}), nullptr);
    EXPECT_EQ(PciLibrary::Open({"libvexa-no-such-library.so.9"}), nullptr);
    EXPECT_EQ(PciLibrary::Open({"libm.so.6"}), nullptr);  // loads, but has none of them
    const std::unique_ptr<PciLibrary> library =
        PciLibrary::Open({"libvexa-no-such-library.so.9", "libm.so.6", "libpci.so.3"});
    ASSERT_NE(library, nullptr);
    EXPECT_NE(library->Functions().lookupName, nullptr);
}

}  // namespace
