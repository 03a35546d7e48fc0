/*
 * Tests SystemDescription, which, when its collect flag is true, fills OS, host name, language,
 * processor, memory, display and graphics device fields from a SystemSources set. Each case builds
 * a fresh SystemRoot and writes only the files it needs under a temporary folder, so any file it
 * leaves out shows up as zeros or empty strings. The display is read through a function pointer,
 * which tests point at fixed values. The PCI scan goes through a function table that a fake can
 * replace and count. A few tests use the real environment instead: an unopenable DISPLAY, an Xvfb
 * server and the host's own PCI devices.
 */
#include "services/SystemDescription.h"

#include "services/PciDevices.h"
#include "tests/support/FakePciLibrary.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Display source for tests that must not contact a display server; the value-initialised result is
// all zeros, the same values a failed connection gives.
DisplayValues NoDisplay()
{
    return {};
}

DisplayValues FullHdDisplay()
{
    // Fixed values in the field order width, height, depth, which
    // TheDisplayValuesComeFromTheDisplaySource checks one by one.
    return {1920, 1080, 24};
}

// A system root in a temporary folder: files written under it, no libpci and no display
// unless a test gives them.
class SystemRoot {
public:
    // Resolves every read path under the temporary folder, empties the library name list so libpci
    // stays out unless a test sets sources.pci, and installs NoDisplay so no display server is
    // reached.
    SystemRoot()
    {
        sources.root = dir_.Path();
        sources.pciLibraryNames = {};
        sources.readDisplay = &NoDisplay;
    }

    // The path is appended to the folder path by plain concatenation, so it must start with a
    // slash; nested folders such as /etc do not exist in a fresh folder and are created before
    // writing.
    void Write(const std::string& path, const std::string& contents) const
    {
        std::filesystem::create_directories(
            std::filesystem::path(dir_.Path() + path).parent_path());
        WriteFileBytes(dir_.Path() + path, contents);
    }
    void MakeFolder(const std::string& path) const
    {
        std::filesystem::create_directories(dir_.Path() + path);
    }
    // Always collects, with empty text, so each result depends only on what the test wrote and set
    // in sources.
    SystemDescription Describe() const { return SystemDescription(true, "", sources); }

    // Public so tests can swap the display source or the PCI function table before calling
    // Describe.
    SystemSources sources;

private:
    // Lives as long as the SystemRoot; loops build one root per case so files never carry over
    // between cases.
    TempDir dir_;
};

TEST(SystemDescriptionTest, NothingIsReadWithoutTheCollectFlag)
{
    SystemRoot root;
    root.Write("/etc/os-release", "PRETTY_NAME=\"Debian\"\n");
    root.Write("/proc/meminfo", "MemTotal: 8 kB\n");
    root.sources.readDisplay = &FullHdDisplay;
    // With the flag false, every collected field keeps its zero value even though files and a
    // display exist, while the given text is still stored.
    SystemDescription description(false, "kept", root.sources);
    EXPECT_EQ(description.osFamily, 0);
    EXPECT_EQ(description.osName, "");
    EXPECT_EQ(description.architecture, 0);
    EXPECT_EQ(description.displayWidth, 0);
    EXPECT_EQ(description.memorySize, 0u);
    EXPECT_EQ(description.productVersionBuild, 0);
    EXPECT_EQ(description.text, "kept");
}

TEST(SystemDescriptionTest, AnEmptySystemGivesZerosAndTheProductVersion)
{
    SystemRoot root;
    // LANG is unset for the scope of this test so the host's locale cannot fill the language
    // field.
    ScopedEnv lang("LANG", nullptr);
    SystemDescription description(true, "text", root.sources);
    EXPECT_EQ(description.osFamily, 1);  // os-release was looked at, though missing
    EXPECT_EQ(description.osName, "");
    EXPECT_EQ(description.osVersionMajor, 0u);
    EXPECT_EQ(description.hostName, "");
    EXPECT_EQ(description.language, "");
    EXPECT_TRUE(description.graphicsDevices.empty());
    EXPECT_EQ(description.processorCores, 0u);
    // 4 is the architecture value given when cpuinfo has no long-mode flag, as the CpuInfo cases
    // also show.
    EXPECT_EQ(description.architecture, 4);
    EXPECT_EQ(description.displayWidth, 0);
    EXPECT_EQ(description.displayHeight, 0);
    EXPECT_EQ(description.displayDepth, 0);
    EXPECT_EQ(description.memorySize, 0u);
    // The product version is filled even with nothing on disk, so it never comes from the system
    // root.
    EXPECT_EQ(description.productVersionMajor, 20);
    EXPECT_EQ(description.productVersionMinor, 1);
    EXPECT_EQ(description.productVersionBuild, 1582212073);
    EXPECT_EQ(description.text, "text");
}

TEST(SystemDescriptionTest, OsRelease)
{
    // The cases pin the parsing rules: keys match by prefix, so PRETTY_NAME_EXTRA also sets the
    // name, but a leading blank stops the match; the last matching line wins; quotes are stripped
    // only when something lies between them; blanks around a value are trimmed; the value runs
    // from the first '='. VERSION_ID "10.3.1" gives major 10 and minor 3, dropping the third part,
    // and "12.x" keeps major 12 with minor 0.
    struct Case {
        const char* name;
        const char* contents;
        const char* osName;
        uint64_t major;
        uint64_t minor;
    } cases[] = {
        {"quoted", "NAME=\"Ubuntu\"\nPRETTY_NAME=\"Ubuntu 18.04.4 LTS\"\nVERSION_ID=\"18.04\"\n",
         "Ubuntu 18.04.4 LTS", 18, 4},
        {"last line wins", "PRETTY_NAME=First\nPRETTY_NAME=Second\n", "Second", 0, 0},
        {"one version part", "VERSION_ID=7\n", "", 7, 0},
        {"three version parts", "VERSION_ID=10.3.1\n", "", 10, 3},
        {"version not a number", "VERSION_ID=\"bookworm.2\"\n", "", 0, 0},
        {"minor not a number", "VERSION_ID=12.x\n", "", 12, 0},
        {"only quotes stay", "PRETTY_NAME=\"\"\n", "\"\"", 0, 0},
        {"blanks around the value", "PRETTY_NAME=  Debian GNU/Linux 12  \n", "Debian GNU/Linux 12",
         0, 0},
        {"a longer key matches too", "PRETTY_NAME_EXTRA=x\n", "x", 0, 0},
        {"key not at the start", " PRETTY_NAME=x\n", "", 0, 0},
        {"no separator", "PRETTY_NAME\n", "", 0, 0},
        {"value holds the separator", "PRETTY_NAME=a=b\n", "a=b", 0, 0},
    };
    for (const Case& c : cases) {
        SystemRoot root;
        root.Write("/etc/os-release", c.contents);
        const SystemDescription description = root.Describe();
        // The family is 1 for every case, whatever the file holds.
        EXPECT_EQ(description.osFamily, 1) << c.name;
        EXPECT_EQ(description.osName, c.osName) << c.name;
        EXPECT_EQ(description.osVersionMajor, c.major) << c.name;
        EXPECT_EQ(description.osVersionMinor, c.minor) << c.name;
    }
}

TEST(SystemDescriptionTest, LanguageIsLangUpToItsFirstDot)
{
    struct Case {
        const char* lang;  // null: unset
        const char* expected;
    } cases[] = {
        {"en_US.UTF-8", "en_US"}, {"C", "C"}, {"de_DE.UTF-8.x", "de_DE"}, {nullptr, ""}, {"", ""},
    };
    // Language is the text before the first dot: "de_DE.UTF-8.x" gives "de_DE"; unset and empty
    // LANG both give "".
    for (const Case& c : cases) {
        ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(SystemRoot().Describe().language, c.expected) << (c.lang ? c.lang : "<unset>");
    }
}

TEST(SystemDescriptionTest, HostNameIsTheFirstLineOfTheHostNameFile)
{
    SystemRoot root;
    root.Write("/etc/hostname", "builder-7\nsecond\n");
    EXPECT_EQ(root.Describe().hostName, "builder-7");
    root.Write("/etc/hostname", "no-line-end");
    // ReadHostName also works directly on the sources; a file without a line end yields its whole
    // content.
    EXPECT_EQ(ReadHostName(root.sources), "no-line-end");
}

TEST(SystemDescriptionTest, CpuInfo)
{
    // One processor block with 4 cores and "lm" standing between other flags.
    const std::string processor0 =
        "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n"
        "model name\t: Intel(R) Xeon(R)\nstepping\t: 7\ncpu cores\t: 4\n"
        "flags\t\t: fpu vme lm constant_tsc\n\n";
    // Long mode counts only as a whole word followed by a blank: "lmx" does not match and a final
    // "lm" with nothing after it is missed, while the quoted case finds it. A later block
    // overrides the first, so appending 8 cores and flags without "lm" gives 8 and architecture 4.
    struct Case {
        const char* name;
        std::string contents;
        uint64_t cores;
        int32_t architecture;
    } cases[] = {
        {"long mode between other flags", processor0, 4, 1},
        {"no long mode", "flags\t\t: fpu vme lmx pae\ncpu cores\t: 2\n", 2, 4},
        {"long mode last has no blank after it", "flags\t\t: fpu lm\n", 0, 4},
        {"the last processor counts", processor0 + "cpu cores\t: 8\nflags\t\t: fpu vme\n", 8, 4},
        {"cores not a number", "cpu cores\t: many\n", 0, 4},
        {"quoted flags", "flags\t: \"fpu lm pae\"\n", 0, 1},
    };
    for (const Case& c : cases) {
        SystemRoot root;
        root.Write("/proc/cpuinfo", c.contents);
        const SystemDescription description = root.Describe();
        EXPECT_EQ(description.processorCores, c.cores) << c.name;
        EXPECT_EQ(description.architecture, c.architecture) << c.name;
    }
}

TEST(SystemDescriptionTest, MemorySizeIsMemTotalInBytes)
{
    // MemTotal is read in kB and multiplied by 1024, so 16318976 kB gives 16710631424 bytes. A
    // missing key, a non-number and a value too large for uint64_t all give 0, and the last
    // MemTotal line wins.
    struct Case {
        const char* contents;
        uint64_t bytes;
    } cases[] = {
        {"MemTotal:       16318976 kB\nMemFree: 1 kB\n", 16318976ull * 1024},
        {"MemFree: 1 kB\n", 0},
        {"MemTotal: lots\n", 0},
        {"MemTotal: 3 kB\nMemTotal: 5 kB\n", 5 * 1024},
        {"MemTotal: 99999999999999999999999 kB\n", 0},
    };
    for (const Case& c : cases) {
        SystemRoot root;
        root.Write("/proc/meminfo", c.contents);
        EXPECT_EQ(root.Describe().memorySize, c.bytes) << c.contents;
    }
}

TEST(SystemDescriptionTest, ReadKeyValueFileGivesEveryNameAnEntryOnceALineIsRead)
{
    TempDir dir;
    // Each entry is an output name followed by the key looked for in the file; a key matches by
    // prefix, so "model name" fills "model".
    const KeyTable table{{"model", "model"}, {"absent", "nowhere"}, {"tabbed", "tabbed"}};
    std::map<std::string, std::string> values{{"kept", "1"}};
    ReadKeyValueFile(dir.File("missing"), ":", table, values);
    // A missing file adds nothing and clears nothing.
    EXPECT_EQ(values, (std::map<std::string, std::string>{{"kept", "1"}}));

    const std::string path = dir.Write("file", "model name : Xeon\ntabbed:\t x \t\n");
    ReadKeyValueFile(path, ":", table, values);
    // Once any line is read, every table name gets an entry, "" when its key never appeared.
    // Earlier entries survive, and only spaces are trimmed around a value, so the tabs in "\t x
    // \t" stay.
    EXPECT_EQ(values,
              (std::map<std::string, std::string>{
                  {"kept", "1"}, {"model", "Xeon"}, {"absent", ""}, {"tabbed", "\t x \t"}}));
}

TEST(SystemDescriptionTest, TheDisplayValuesComeFromTheDisplaySource)
{
    SystemRoot root;
    root.sources.readDisplay = &FullHdDisplay;
    const SystemDescription description = root.Describe();
    EXPECT_EQ(description.displayWidth, 1920);
    EXPECT_EQ(description.displayHeight, 1080);
    EXPECT_EQ(description.displayDepth, 24);
}

TEST(SystemDescriptionTest, NoDisplayConnectionGivesZeros)
{
    // DISPLAY names a display that cannot be opened, so ReadDefaultDisplay returns zeros instead
    // of failing.
    ScopedEnv display("DISPLAY", ":vexa-no-such-display");
    const DisplayValues values = ReadDefaultDisplay();
    EXPECT_EQ(values.width, 0);
    EXPECT_EQ(values.height, 0);
    EXPECT_EQ(values.depth, 0);
}

TEST(SystemDescriptionTest, TheDisplayConnectionIsClosedAfterReading)
{
    // The expected 1280x1024 at depth 24 is the screen this test server provides.
    test::XvfbServer xvfb;
    ASSERT_FALSE(xvfb.Display().empty()) << "Xvfb did not start";
    // The server takes a limited number of clients (256 by default): connections that were
    // left open would run out long before the last read.
    for (int read = 0; read < 300; ++read) {
        const DisplayValues values = ReadDefaultDisplay();
        ASSERT_EQ(values.width, 1280) << "read " << read;
        ASSERT_EQ(values.height, 1024) << "read " << read;
        ASSERT_EQ(values.depth, 24) << "read " << read;
    }
}

// ---- Graphics devices

TEST(SystemDescriptionTest, GraphicsDevicesAreScannedOnlyWithAPciFolder)
{
    // Both fake devices share one class value, so the scan reports both.
    test::FakePciLibrary fake({{0x10de, 0x1c82, 0x0300, "NVIDIA Corporation", "GP107 [GeForce]"},
                               {0x1af4, 0x1050, 0x0300, "Red Hat, Inc.", "Virtio GPU"}});
    struct Case {
        const char* folder;  // null: none
        size_t devices;
    } cases[] = {{nullptr, 0}, {"/sys/bus/pci/devices", 2}, {"/sys/bus/pci_express", 2}};
    for (const Case& c : cases) {
        SystemRoot root;
        root.sources.pci = &fake.Functions();
        if (c.folder) root.MakeFolder(c.folder);
        const SystemDescription description = root.Describe();
        ASSERT_EQ(description.graphicsDevices.size(), c.devices) << (c.folder ? c.folder : "none");
        if (c.devices) {
            // The reported name joins the first word of the vendor string with the device name.
            EXPECT_EQ(description.graphicsDevices[1].name, "Red Virtio GPU");
        }
    }
    EXPECT_EQ(fake.allocations, 2);  // not without a folder
}

TEST(SystemDescriptionTest, TheRealLibraryScansThisHost)
{
    SystemSources sources;  // the running system, whatever it holds
    sources.readDisplay = &NoDisplay;
    const SystemDescription description(true, "", sources);
    for (const GraphicsDeviceInfo& device : description.graphicsDevices) {
        EXPECT_FALSE(device.name.empty());
        // Every device found on a real host is expected to carry a name and be marked reportable.
        EXPECT_EQ(device.reportable, 1);
    }
}

}  // namespace
