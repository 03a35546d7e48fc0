#pragma once
// Asks the update service whether a newer version of the product exists: queues the request,
// pumps it once per frame, reads the answer and raises one result callback per answer.
#include "services/IHostInfo.h"
#include "services/IHttpRequest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class SoftwareUpdateManager {
public:
    // What a check is made for.
    enum TargetKind : int32_t { kStartUp = 0, kTcpConnection = 1, kAndroidConnection = 2 };
    // (operating-system code, target kind, flag) -> the number appended to the base address.
    using QueryValueHook = std::function<int32_t(int32_t osType, int32_t kind, bool flag)>;
    // (newer, version text, location, error): error is empty unless the request failed or the
    // answer was unreadable; version and location are empty unless it was read.
    using ResultCallback = std::function<void(bool newer, std::string version, std::string location,
                                              std::string error)>;

    static constexpr const char* kParseFailure =
        "Failed to parse software update XML. Contact the Vexa support team.";

    SoftwareUpdateManager(const std::string& subnetPatterns, const std::string& baseAddress);

    // May be called on any thread while a check runs on another.
    void SetBaseAddress(const std::string& baseAddress);
    std::string GetBaseAddress() const;
    // Both set once, before the first check.
    void SetResultCallback(ResultCallback callback) { resultCallback_ = std::move(callback); }
    void SetQueryValueHook(QueryValueHook hook) { queryValueHook_ = std::move(hook); }
    // The product's version as the checks see it (the settings may override it).
    IHostInfo& ProductInfo() { return *hostInfo_; }

    // Every frame, on the main thread: delivers a fetched answer.
    void Update(float seconds);
    // Queues one request; a "file://" base address is answered before the call returns. Passes
    // on the request's exception for a proxy setting it cannot read.
    void CheckForUpdate(int32_t kind, bool force);
    int32_t BuildQueryValue(int32_t kind, bool force);
    bool CheckInternalNetwork(bool* inSubnet, bool force);

private:
    void OnResponse(const std::string& body, const std::string& error);

    const std::string subnetPatterns_;
    mutable std::mutex baseAddressLock_;
    std::string baseAddress_;
    QueryValueHook queryValueHook_;
    ResultCallback resultCallback_;
    std::unique_ptr<IHostInfo> hostInfo_;
    // Last, so that it goes first: no answer can arrive while the rest is destroyed.
    std::unique_ptr<IHttpRequest> request_;
};
