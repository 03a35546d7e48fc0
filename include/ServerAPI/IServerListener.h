#pragma once
#include <cstdint>
#include <string>

// Observer of the server state; listeners read the new state from ServerAPI's getters.
class IServerListener {
public:
    virtual ~IServerListener() = default;
    virtual void OnConnectionChanged() {}
    virtual void OnMessage(const std::wstring& /*text*/, int /*level*/) {}
    virtual void OnMetricListChanged() {}
    // uris is null when count is 0.
    virtual void OnSubscribedMetrics(const std::wstring* /*uris*/, uint32_t /*count*/) {}
    virtual void OnStateOverridesChanged() {}
    virtual void OnCurrentStateOverrideChanged() {}
    virtual void OnApplicationsChanged() {}
    virtual void OnSelectedApplicationChanged() {}
    virtual void OnSystemInfoChanged() {}
    virtual void OnActionsChanged() {}
    virtual void OnApplicationClosed() {}
    virtual void OnMetricSetChanged() {}
};
