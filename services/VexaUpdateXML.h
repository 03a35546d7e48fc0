#pragma once
// Reader of the update service's document: the latest product version and where it is
// offered, and, when given the host's device keys and operating-system text, the newest
// driver per device. Element names are matched by substring, attribute names exactly.
#include "services/VersionComparison.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct XML_ParserStruct;

// An absolute http or https address made only of printable ASCII without blanks: the one form
// of a location that may later be handed to the desktop's link opener.
bool IsWebAddress(const std::string& text);

struct DriverUpdateInfo {
    std::string latestDriver;
    std::string url;
    std::string spare;  // always empty
    uint64_t deviceKey = 0;
    std::string latestDriverCopy;  // the same text as latestDriver
};

class VexaUpdateXML {
public:
    enum Stage : int32_t {
        AwaitLatestVersion = 0,
        AwaitDriverMap = 1,  // driver maps may follow
        InDriverMap = 2,     // inside a map for this operating system
        InDeviceId = 3,
        Finished = 4,  // every further event is ignored
    };

    VexaUpdateXML(const std::vector<uint64_t>& deviceKeys, const std::string& osType);

    // The whole document at once; true when it is well-formed and named a latest version
    // with a location.
    bool Parse(const std::string& body);
    const VersionTriple& GetLatestVersion() const { return latest_; }
    const std::string& GetLatestVersionText() const { return versionText_; }
    const std::string& GetLocation() const { return location_; }
    std::string GetLatestDriver(uint64_t deviceKey) const;
    std::string GetDriverUrl(uint64_t deviceKey) const;
    // The entry's last text, which holds the latest driver again.
    std::string GetLatestDriverCopy(uint64_t deviceKey) const;
    bool IsFinished() const { return error_ || stages_.back() == Finished; }

private:
    using Attributes = const char**;
    static void StartElement(void* self, const char* name, Attributes attributes);
    static void EndElement(void* self, const char* name);
    static void CharacterData(void* self, const char* text, int length);

    void OnStart(const std::string& name, Attributes attributes);
    void OnEnd(const std::string& name);
    void OnText(const std::string& text);
    void ReadLatestVersion(Attributes attributes);
    void ReadDriverMap(Attributes attributes);
    Stage Current() const { return stages_.back(); }

    struct ParserDeleter {
        void operator()(XML_ParserStruct* parser) const;
    };

    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser_;
    std::string versionText_;
    std::string location_;
    VersionTriple latest_;
    std::vector<Stage> stages_{AwaitLatestVersion};
    const std::string osType_;
    std::map<uint64_t, DriverUpdateInfo> drivers_;
    std::set<uint64_t> unmatchedKeys_;
    std::string currentDriver_;
    std::string currentUrl_;
    const std::string spareText_;  // never set: entries get it as an empty text
    int64_t currentVendor_ = 0;
    std::string currentDriverCopy_;
    const bool driverCheck_;
    bool error_ = false;  // a required attribute was missing: everything after is ignored
};
