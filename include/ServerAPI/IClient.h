#pragma once
#include "ServerAPI/MessageHeader.h"
#include "ServerAPI/ServerTypes.h"
#include "ServerAPI/WireSampleList.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class IServerApp;

// What the command decoder tells the server state object, one call per server message.
class IClient {
public:
    virtual void OnApplications(const std::vector<ApplicationInfo>& applications,
                                const std::vector<std::wstring>& categories) = 0;
    // app is null when id is NO_APPLICATION.
    virtual void OnCurrentApplication(uint32_t id, uint32_t pid, IServerApp* app) = 0;
    virtual void OnSystemInfo(const std::vector<SystemInfoEntry>& entries) = 0;
    virtual void OnCurrentStateOverride(uint32_t id) = 0;
    virtual void OnStateOverrides(const std::vector<StateOverride>& overrides) = 0;
    // The callee may take over the contents of both containers.
    virtual void OnMetricList(std::vector<MetricInfo>& metrics,
                              std::map<uint32_t, std::string>& metricSets) = 0;
    // The samples where they lie in the received message, valid during the call; the callee
    // may rewrite them in place.
    virtual void OnMetricValues(const WireSampleList& samples) = 0;
    // Samples already decoded (made up by a test or another feed): as if received.
    void OnMetricValues(const std::vector<WireMetricSample>& samples)
    {
        std::vector<uint8_t> bytes = WireSampleList::Encode(samples);
        OnMetricValues(WireSampleList(bytes.data(), bytes.size()));
    }
    virtual void OnRegion(uint64_t timeNs, const std::string& name, bool begin) = 0;
    virtual void OnSubscribedMetrics(const std::vector<std::wstring>& uris) = 0;
    virtual void OnAveragingAck() = 0;
    virtual void OnServerMessage(uint32_t level, const std::wstring& text) = 0;
    // Each entry: low 32 bits wire action id, high 32 bits flags.
    virtual void OnActionStates(const std::vector<uint64_t>& entries) = 0;
    virtual void OnServerTime(double seconds) = 0;
    // Never called for an empty block; the bytes live only during the call.
    virtual void OnTraceData(const void* data, uint32_t size) = 0;
    virtual void OnOutputFolder(const std::string& folder) = 0;
    virtual ~IClient() = default;
};
