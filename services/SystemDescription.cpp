/*
 * Builds a SystemDescription of the host. The collecting constructor runs the readers in a fixed
 * order over one SystemSources, then stamps the product version; the other constructor keeps only
 * the text. The file readers share ReadKeyValueFile, each with a KeyTable of result names and line
 * prefixes, and turn its strings into fields through TrimQuotes, ValueOf and ReadUnsigned.
 * g_systemSources starts at the running system and lets tests swap in a fixture root, libpci
 * functions and a display reader.
 */
#include "services/SystemDescription.h"

#include "Utils/Environment.h"
#include "Utils/FileUtils.h"
#include "Utils/StringUtils.h"
#include "services/PciDevices.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <charconv>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

constexpr int64_t kProductVersionMajor = 20;
constexpr int64_t kProductVersionMinor = 1;
constexpr int64_t kProductVersionBuild = 1582212073;
constexpr int32_t kOsFamilyLinux = 1;
constexpr int32_t kArchitectureX86 = 4;
constexpr int32_t kArchitectureX64 = 1;

const KeyTable& OsReleaseKeys()
{
    static const KeyTable table{{"name", "PRETTY_NAME"}, {"version", "VERSION_ID"}};
    return table;
}

const KeyTable& CpuInfoKeys()
{
    // Keys are line prefixes, so "model" also matches lines that begin "model name", and whichever
    // of them comes later in the file wins.
    static const KeyTable table{{"cores", "cpu cores"},     {"architecture", "flags"},
                                {"vendor_id", "vendor_id"}, {"cpu_family", "cpu family"},
                                {"model", "model"},         {"stepping", "stepping"}};
    return table;
}

const KeyTable& MemInfoKeys()
{
    static const KeyTable table{{"ram", "MemTotal"}};
    return table;
}

// Empty root, the default library names, no fake libpci and the real display.
const SystemSources kRunningSystem;

// Every double quote at either end removed; a value made only of quotes stays as it is.
std::string TrimQuotes(const std::string& value)
{
    const size_t first = value.find_first_not_of('"');
    // "\"Ubuntu\"" gives Ubuntu; "\"\"" is returned as it is.
    if (first == std::string::npos) return value;
    return value.substr(first, value.find_last_not_of('"') - first + 1);
}

// The leading decimal number of the text after blanks and tabs; 0 when it does not start
// with one or the number does not fit.
uint64_t ReadUnsigned(const std::string& text)
{
    // The min turns an empty or all-blank text into an empty range, which from_chars rejects,
    // giving 0; "  16 kB" gives 16.
    const size_t start = std::min(text.find_first_not_of(" \t"), text.size());
    uint64_t number = 0;
    if (std::from_chars(text.data() + start, text.data() + text.size(), number).ec != std::errc())
        return 0;
    return number;
}

// The map's value for name; empty when it has none.
std::string ValueOf(const std::map<std::string, std::string>& values, const std::string& name)
{
    const auto found = values.find(name);
    return found == values.end() ? std::string() : found->second;
}

void ReadDisplay(SystemDescription& description, const SystemSources& sources)
{
    const DisplayValues display = sources.readDisplay();
    description.displayWidth = display.width;
    description.displayHeight = display.height;
    description.displayDepth = display.depth;
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

}  // namespace

const SystemSources* g_systemSources = &kRunningSystem;

DisplayValues ReadDefaultDisplay()
{
    // Closed again at once: each description would otherwise keep a connection to the server.
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return {};
    const int screen = DefaultScreen(display.get());
    return {DisplayWidth(display.get(), screen), DisplayHeight(display.get(), screen),
            DefaultDepth(display.get(), screen)};
}

SystemDescription::SystemDescription(bool collect, std::string text)
    : SystemDescription(collect, std::move(text), *g_systemSources)
{
}

SystemDescription::SystemDescription(bool collect, std::string text, const SystemSources& sources)
    : text(std::move(text))
{
    // Without collecting, every field but text keeps its zero or empty default, the product
    // version included.
    if (!collect) return;
    ReadOsRelease(*this, sources);
    ReadGpuList(*this, sources);
    ReadCpuInfo(*this, sources);
    ReadDisplay(*this, sources);
    ReadMemoryTotal(*this, sources);
    productVersionMajor = kProductVersionMajor;
    productVersionMinor = kProductVersionMinor;
    productVersionBuild = kProductVersionBuild;
}

void ReadKeyValueFile(const std::string& path, const char* separators, const KeyTable& table,
                      std::map<std::string, std::string>& values)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        for (const auto& [name, key] : table) {
            std::string& value = values[name];
            // Prefix test; a line shorter than the key compares unequal. The entry for name has
            // already been created by this point.
            if (line.compare(0, key.size(), key) != 0) continue;
            // The first separator anywhere on the line: VERSION_ID="20.04" yields "20.04" still
            // quoted, which TrimQuotes removes later.
            const size_t separator = line.find_first_of(separators);
            if (separator == std::string::npos) continue;
            value = OS_UTILS::TrimString(line.substr(separator + 1), " ", true, true);
        }
    }
}

void ReadOsRelease(SystemDescription& description, const SystemSources& sources)
{
    description.osFamily = kOsFamilyLinux;
    std::map<std::string, std::string> values;
    ReadKeyValueFile(sources.root + "/etc/os-release", "=", OsReleaseKeys(), values);
    description.osName = TrimQuotes(ValueOf(values, "name"));

    // "20.04" gives 20 and 4, "7" gives 7 and 0: a part that is not a number stops the reading.
    std::vector<std::string> parts;
    OS_UTILS::SplitString(TrimQuotes(ValueOf(values, "version")), ".", parts);
    std::string spaced;
    // An empty version gives no parts, and both numbers stay 0.
    for (const std::string& part : parts) spaced += " " + part;
    std::istringstream stream(spaced);
    stream >> description.osVersionMajor >> description.osVersionMinor;

    description.hostName = ReadHostName(sources);
    const std::string language = OS_UTILS::GetEnv("LANG");
    // "en_US.UTF-8" gives "en_US"; a value without a dot is kept whole.
    description.language = language.substr(0, language.find('.'));
}

std::string ReadHostName(const SystemSources& sources)
{
    std::ifstream file(sources.root + "/etc/hostname");
    std::string line;
    // Only the first line is read; a missing file gives an empty name.
    std::getline(file, line);
    return line;
}

void ReadGpuList(SystemDescription& description, const SystemSources& sources)
{
    // Without a PCI bus folder under the root, libpci is not loaded and the list stays empty.
    if (!OS_UTILS::IsDirectory(sources.root + "/sys/bus/pci/") &&
        !OS_UTILS::IsDirectory(sources.root + "/sys/bus/pci_express/"))
        return;
    // Injected functions take the place of the library names.
    if (sources.pci) {
        description.graphicsDevices = ListVgaDevices(*sources.pci);
        return;
    }
    const std::unique_ptr<PciLibrary> library = PciLibrary::Open(sources.pciLibraryNames);
    // When no library loads with all six functions, the list stays empty.
    if (library) description.graphicsDevices = ListVgaDevices(library->Functions());
}

void ReadCpuInfo(SystemDescription& description, const SystemSources& sources)
{
    description.architecture = kArchitectureX86;
    std::map<std::string, std::string> values;
    ReadKeyValueFile(sources.root + "/proc/cpuinfo", ":", CpuInfoKeys(), values);
    // Cores are read before the clean-up below; ReadUnsigned stops at the first non-digit anyway.
    description.processorCores = ReadUnsigned(ValueOf(values, "cores"));
    for (auto& entry : values)
        entry.second = OS_UTILS::TrimString(TrimQuotes(entry.second), "\r\n", true, true);
    // Stays 32-bit unless the flags contain "lm" with a blank on each side, so an "lm" at either
    // end of the line does not count.
    if (OS_UTILS::Contains(ValueOf(values, "architecture"), " lm "))
        description.architecture = kArchitectureX64;
}

void ReadMemoryTotal(SystemDescription& description, const SystemSources& sources)
{
    std::map<std::string, std::string> values;
    ReadKeyValueFile(sources.root + "/proc/meminfo", ":", MemInfoKeys(), values);
    // The value is taken as kibibytes: "16314000 kB" gives 16314000 << 10 = 16705536000 bytes.
    description.memorySize = ReadUnsigned(ValueOf(values, "ram")) << 10;
}
