/*
 * Reads an update document with Expat in one pass, driven by a stack of stages. Static callbacks
 * route element starts, ends and text to member handlers, which first wait for a latest_version
 * element. Then, when device keys and operating-system text were given, they wait for driver maps
 * whose os_type matches. Inside such a map each device_id text is combined with the map's vendor
 * into a key, and the map's driver and URL are stored for the first map that names each
 * still-unmatched key. A missing required attribute sets error_, and a Finished stage ends the
 * walk; either makes every later event a no-op.
 */
#include "services/VexaUpdateXML.h"

#include "Utils/StringUtils.h"
#include "services/IHostInfo.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <expat.h>
#include <new>

namespace {

// Leading blanks and digits are read; a text without digits reads as 0.
int32_t ReadDecimal(const std::string& text)
{
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // strtol saturates beyond the range of long, and the clamp then keeps the result in 32 bits:
    // "99999999999" reads as INT32_MAX and "-7x" as -7.
    return int32_t(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

size_t PairCount(const char** attributes)
{
    size_t count = 0;
    while (attributes && attributes[count]) ++count;
    return count / 2;
}

}  // namespace

bool IsWebAddress(const std::string& text)
{
    const std::string scheme = OS_UTILS::ToLowerCopy(text.substr(0, 8));
    size_t hostStart = 0;
    if (scheme.rfind("https://", 0) == 0)
        hostStart = 8;
    else if (scheme.rfind("http://", 0) == 0)
        hostStart = 7;
    else
        return false;
    if (text.size() == hostStart || std::string("/?#").find(text[hostStart]) != std::string::npos)
        return false;
    // Blanks, control characters and any byte above 0x7e, including every byte of a multi-byte
    // UTF-8 character, fail the check.
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

void VexaUpdateXML::ParserDeleter::operator()(XML_ParserStruct* parser) const
{
    XML_ParserFree(parser);
}

VexaUpdateXML::VexaUpdateXML(const std::vector<uint64_t>& deviceKeys, const std::string& osType)
    : parser_(XML_ParserCreate(nullptr)),
      osType_(osType),
      driverCheck_(!osType.empty() && !deviceKeys.empty())
{
    // The callbacks below need a real parser, so a failed create is reported as an allocation
    // failure instead of being kept as a null parser.
    if (!parser_) throw std::bad_alloc();
    // Each requested key gets an empty entry up front, so the getters return empty texts both for
    // unknown keys and for keys that no map matched.
    for (uint64_t key : deviceKeys) {
        drivers_[key] = DriverUpdateInfo{};
        unmatchedKeys_.insert(key);
    }
    // Expat passes this pointer back to the static callbacks, which cast it to reach the member
    // handlers, so the object must stay at this address while parsing.
    XML_SetUserData(parser_.get(), this);
    XML_SetElementHandler(parser_.get(), StartElement, EndElement);
    XML_SetCharacterDataHandler(parser_.get(), CharacterData);
}

bool VexaUpdateXML::Parse(const std::string& body)
{
    // Expat takes the length as an int, so a larger body is refused before the cast.
    if (body.size() > size_t(INT_MAX)) return false;
    const bool wellFormed =
        XML_Parse(parser_.get(), body.data(), int(body.size()), XML_TRUE) == XML_STATUS_OK;
    // An error_ set while reading driver maps does not make this false once the version and
    // location have been read.
    return wellFormed && !versionText_.empty() && !location_.empty();
}

std::string VexaUpdateXML::GetLatestDriver(uint64_t deviceKey) const
{
    const auto entry = drivers_.find(deviceKey);
    return entry == drivers_.end() ? std::string() : entry->second.latestDriver;
}

std::string VexaUpdateXML::GetDriverUrl(uint64_t deviceKey) const
{
    const auto entry = drivers_.find(deviceKey);
    return entry == drivers_.end() ? std::string() : entry->second.url;
}

std::string VexaUpdateXML::GetLatestDriverCopy(uint64_t deviceKey) const
{
    const auto entry = drivers_.find(deviceKey);
    return entry == drivers_.end() ? std::string() : entry->second.latestDriverCopy;
}

void VexaUpdateXML::StartElement(void* self, const char* name, const char** attributes)
{
    static_cast<VexaUpdateXML*>(self)->OnStart(name, attributes);
}

void VexaUpdateXML::EndElement(void* self, const char* name)
{
    static_cast<VexaUpdateXML*>(self)->OnEnd(name);
}

void VexaUpdateXML::CharacterData(void* self, const char* text, int length)
{
    if (length > 0) static_cast<VexaUpdateXML*>(self)->OnText(std::string(text, size_t(length)));
}

void VexaUpdateXML::OnStart(const std::string& name, Attributes attributes)
{
    // Names are matched by substring, so a prefixed name such as "ns:latest_version" also counts;
    // an element that arrives in the wrong stage is skipped.
    if (error_ || Current() == Finished) return;
    if (OS_UTILS::Contains(name, "latest_version")) {
        if (Current() == AwaitLatestVersion) ReadLatestVersion(attributes);
    } else if (OS_UTILS::Contains(name, "dev_driver_map")) {
        if (Current() == AwaitDriverMap) ReadDriverMap(attributes);
    } else if (OS_UTILS::Contains(name, "device_id")) {
        // Once every key is matched, device ids are no longer read, even inside a matching map.
        if (Current() == InDriverMap && !unmatchedKeys_.empty()) stages_.push_back(InDeviceId);
    }
}

void VexaUpdateXML::OnEnd(const std::string& name)
{
    if (error_ || Current() == Finished) return;
    if (OS_UTILS::Contains(name, "latest_version")) {
        // The top stage is replaced whatever it held; with no device keys or no operating-system
        // text the walk ends here.
        stages_.pop_back();
        stages_.push_back(driverCheck_ ? AwaitDriverMap : Finished);
    } else if (OS_UTILS::Contains(name, "dev_driver_map")) {
        // The end of a map that was skipped for another operating system leaves the stage at
        // AwaitDriverMap.
        if (Current() != InDriverMap) return;
        // Finished is pushed on top of InDriverMap, so the stack becomes AwaitLatestVersion,
        // InDriverMap, Finished when the last key is matched.
        if (unmatchedKeys_.empty())
            stages_.push_back(Finished);
        else
            stages_.pop_back();
    } else if (OS_UTILS::Contains(name, "device_id")) {
        if (Current() == InDeviceId) stages_.pop_back();
    }
}

void VexaUpdateXML::OnText(const std::string& text)
{
    if (error_ || Current() != InDeviceId) return;
    // Expat may hand the content over in several pieces; each is read by itself.
    const auto deviceId = uint32_t(std::strtoull(text.c_str(), nullptr, 16));
    // The vendor is cut to 32 bits and paired with the hex device id: id text "12" in a map with
    // vendor_id "ab" gives DeviceKey(0x12, 0xab).
    const uint64_t key = DeviceKey(deviceId, uint32_t(currentVendor_));
    // Only the first map that names a key fills its entry; a later map with the same device and
    // vendor finds the key already erased.
    if (unmatchedKeys_.erase(key) == 0) return;
    drivers_[key] =
        DriverUpdateInfo{currentDriver_, currentUrl_, spareText_, key, currentDriverCopy_};
}

void VexaUpdateXML::ReadLatestVersion(Attributes attributes)
{
    // Fewer than four attribute pairs fails at once, before any names are checked; unknown extra
    // attributes are ignored.
    if (PairCount(attributes) < 4) {
        error_ = true;
        return;
    }
    std::string major, minor, build, location;
    for (size_t i = 0; attributes[i]; i += 2) {
        const std::string name = attributes[i];
        if (name == "major") major = attributes[i + 1];
        if (name == "minor") minor = attributes[i + 1];
        if (name == "build") build = attributes[i + 1];
        if (name == "location") location = attributes[i + 1];
    }
    // The location comes from the network and is later opened as a link.
    if (major.empty() || minor.empty() || build.empty() || !IsWebAddress(location)) {
        error_ = true;
        return;
    }
    // The text keeps the attributes as written, so "01" stays "01", while latest_ holds their
    // decimal values.
    versionText_ = major + "." + minor + "." + build;
    location_ = location;
    latest_ = {ReadDecimal(major), ReadDecimal(minor), ReadDecimal(build)};
}

void VexaUpdateXML::ReadDriverMap(Attributes attributes)
{
    if (PairCount(attributes) < 4) {
        error_ = true;
        return;
    }
    std::string driver, url, vendor;
    for (size_t i = 0; attributes[i]; i += 2) {
        const std::string name = attributes[i];
        const std::string value = attributes[i + 1];
        if (name == "os_type") {
            if (value.empty()) {
                error_ = true;
                return;
            }
            if (value != osType_) return;  // a map for another system: skipped whole
        }
        if (name == "latest_driver") driver = value;
        if (name == "vendor_id") vendor = value;
        if (name == "url") url = value;
    }
    // An absent vendor_id is not an error and reads as vendor 0; only the driver and URL are
    // required.
    if (driver.empty() || url.empty()) {
        error_ = true;
        return;
    }
    currentDriver_ = driver;
    currentDriverCopy_ = driver;
    currentUrl_ = url;
    // strtoll in base 16 accepts the value with or without a "0x" prefix; empty or unreadable text
    // gives 0.
    currentVendor_ = std::strtoll(vendor.c_str(), nullptr, 16);
    // Only a complete, matching map enters InDriverMap, so only its device ids are read.
    stages_.push_back(InDriverMap);
}
