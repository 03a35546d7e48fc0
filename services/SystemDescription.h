#pragma once
// The description of the host that the usage statistics take their system values from:
// operating system, language, host name, graphics devices, processor, display and memory.
#include "services/GraphicsDeviceInfo.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct PciFunctions;

struct DisplayValues {
    int32_t width = 0;  // pixels
    int32_t height = 0;
    int32_t depth = 0;  // bits per pixel
};

// The default screen of the display named by the environment; zeros without one.
DisplayValues ReadDefaultDisplay();

// Where a description is gathered from. The defaults read the running system; tests put a
// fixture folder in front of the system paths and hand in a fake libpci and display.
struct SystemSources {
    std::string root;  // put in front of every "/etc", "/proc" and "/sys" path
    std::vector<std::string> pciLibraryNames{"libpci.so.3", "libpci.so"};
    const PciFunctions* pci = nullptr;  // set: used in place of loading a library
    DisplayValues (*readDisplay)() = &ReadDefaultDisplay;
};

// The sources of descriptions built without explicit ones; the running system unless a test
// points it elsewhere (before it starts threads that build descriptions).
extern const SystemSources* g_systemSources;

struct SystemDescription {
    SystemDescription(bool collect, std::string text);
    SystemDescription(bool collect, std::string text, const SystemSources& sources);

    int32_t osFamily = 0;  // 0 until read, 1 (Linux) once os-release was looked at
    std::string osName;
    uint64_t osVersionMajor = 0;
    uint64_t osVersionMinor = 0;
    std::string hostName;
    std::string language;
    std::vector<GraphicsDeviceInfo> graphicsDevices;  // PCI scan order
    uint64_t processorCores = 0;
    int32_t architecture = 0;  // 0 until read, 4 (32-bit x86), 1 (64-bit x86)
    int32_t displayWidth = 0;
    int32_t displayHeight = 0;
    int32_t displayDepth = 0;
    uint64_t memorySize = 0;  // bytes
    int64_t productVersionMajor = 0;
    int64_t productVersionMinor = 0;
    int64_t productVersionBuild = 0;
    std::string text;
};

// (name in the result, key at the start of a line)
using KeyTable = std::vector<std::pair<std::string, std::string>>;

// For every line that begins with a key of the table, the text after the line's first
// separator character, blanks trimmed; the last matching line wins. Every name of the table
// gets an entry once a line is read. An unreadable file leaves the map as it is.
void ReadKeyValueFile(const std::string& path, const char* separators, const KeyTable& table,
                      std::map<std::string, std::string>& values);

void ReadOsRelease(SystemDescription& description, const SystemSources& sources);
std::string ReadHostName(const SystemSources& sources);
void ReadGpuList(SystemDescription& description, const SystemSources& sources);
void ReadCpuInfo(SystemDescription& description, const SystemSources& sources);
void ReadMemoryTotal(SystemDescription& description, const SystemSources& sources);
