/*
 * Checks for a newer product version. CheckForUpdate appends a query value to the base address and
 * queues the request. Update pumps the queue each frame, and the completion callback set in the
 * constructor hands each answer to OnResponse, which parses it and reports through the result
 * callback. The base address is the only state kept under a lock.
 */
#include "services/SoftwareUpdateManager.h"

#include "Utils/StringUtils.h"
#include "services/InternalNetwork.h"
#include "services/VexaUpdateXML.h"

SoftwareUpdateManager::SoftwareUpdateManager(const std::string& subnetPatterns,
                                             const std::string& baseAddress)
    : subnetPatterns_(subnetPatterns),
      baseAddress_(baseAddress),
      hostInfo_(MakeHostInfo()),
      request_(MakeHttpRequest())
{
    // The lambda holds this; request_ is declared last, so it is destroyed before the members that
    // OnResponse reads.
    request_->SetCompletionCallback(
        [this](std::string body, std::string error) { OnResponse(body, error); });
}

void SoftwareUpdateManager::SetBaseAddress(const std::string& baseAddress)
{
    std::lock_guard<std::mutex> lock(baseAddressLock_);
    baseAddress_ = baseAddress;
}

std::string SoftwareUpdateManager::GetBaseAddress() const
{
    std::lock_guard<std::mutex> lock(baseAddressLock_);
    return baseAddress_;
}

void SoftwareUpdateManager::Update(float)
{
    request_->ProcessQueue();
}

void SoftwareUpdateManager::CheckForUpdate(int32_t kind, bool force)
{
    std::string address = GetBaseAddress();
    if (address.empty()) return;
    // Other addresses get the value appended as decimal digits, with no separator.
    if (!OS_UTILS::Contains(address, "file://"))
        address += std::to_string(BuildQueryValue(kind, force));
    request_->AddRequest(address);
}

int32_t SoftwareUpdateManager::BuildQueryValue(int32_t kind, bool force)
{
    bool inSubnet = false;
    const bool inDomain = CheckInternalNetwork(&inSubnet, force);
    const bool flag = inDomain || !hostInfo_->IsReleaseBuild();
    // Inside an internal subnet, or with no hook set, the value is 0 whatever the kind.
    if (inSubnet || !queryValueHook_) return 0;
    return queryValueHook_(hostInfo_->GetOsType(), kind, flag);
}

bool SoftwareUpdateManager::CheckInternalNetwork(bool* inSubnet, bool force)
{
    return IsInternalNetwork(subnetPatterns_, inSubnet, force);
}

void SoftwareUpdateManager::OnResponse(const std::string& body, const std::string& error)
{
    if (!resultCallback_ || !hostInfo_) return;
    if (!error.empty()) {
        resultCallback_(false, {}, {}, error);
        return;
    }
    // No device keys and no operating-system text: only the product version is read.
    VexaUpdateXML document({}, {});
    if (!document.Parse(body)) {
        resultCallback_(false, {}, {}, kParseFailure);
        return;
    }
    const bool newer =
        CompareVersionTriples(hostInfo_->GetVersion(), document.GetLatestVersion()) < 0;
    resultCallback_(newer, document.GetLatestVersionText(), document.GetLocation(), {});
}
