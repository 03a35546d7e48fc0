// Reads arbitrary bytes as the update service's document, once as the update manager reads it
// (no driver check) and once with device keys and an operating-system text, so that the driver
// maps are walked too. A document that is accepted names a version and a location that is an
// absolute http or https address of printable characters without blanks: the program offers
// that location to the desktop's link opener.
#include "services/IHostInfo.h"
#include "services/VexaUpdateXML.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checked here by its own reading, not with the reader's helper, so that a fault in that
// helper shows too.
bool IsHttpAddress(const std::string& text)
{
    std::string lower;
    for (char c : text.substr(0, 8)) lower += char(std::tolower(static_cast<unsigned char>(c)));
    size_t host = 0;
    if (lower.compare(0, 7, "http://") == 0) host = 7;
    if (lower.compare(0, 8, "https://") == 0) host = 8;
    if (host == 0 || text.size() <= host) return false;
    if (text[host] == '/' || text[host] == '?' || text[host] == '#') return false;
    for (unsigned char c : text)
        if (c <= ' ' || c >= 0x7f) return false;
    return true;
}

void Read(const std::string& document, const std::vector<uint64_t>& deviceKeys,
          const std::string& osType)
{
    VexaUpdateXML reader(deviceKeys, osType);
    const bool accepted = reader.Parse(document);
    reader.IsFinished();
    for (uint64_t key : deviceKeys) {
        reader.GetDriverUrl(key);
        if (reader.GetLatestDriverCopy(key) != reader.GetLatestDriver(key)) std::abort();
    }
    if (!accepted) return;
    if (reader.GetLatestVersionText().empty()) std::abort();
    if (!IsHttpAddress(reader.GetLocation())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string document(reinterpret_cast<const char*>(data), size);
    Read(document, {}, "");
    // Two devices of one vendor, as the seeds' driver maps name them.
    Read(document, {DeviceKey(0x1c82, 0x10de), DeviceKey(0x1f08, 0x10de)}, "1");
    return 0;
}
