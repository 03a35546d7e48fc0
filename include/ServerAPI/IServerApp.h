/*
 * An interface for per-application requests. The decoder hands an IServerApp to
 * IClient::OnCurrentApplication, and hands null when the id is NO_APPLICATION. The server state
 * object sends its requests through that pointer.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Outgoing commands valid while the server reports a selected application.
class IServerApp {
public:
    virtual void SetSubscriptions(const std::vector<std::wstring>& uris) = 0;
    virtual void SelectMetricSet(uint32_t id) = 0;
    virtual void PerformAction(uint32_t actionId) = 0;  // a client ActionId
    virtual void SetLogOutput(bool toStdout, bool toStderr) = 0;
    virtual void SetAveragingInterval(uint32_t interval) = 0;
    virtual void SetSamplingInterval(uint32_t interval) = 0;
    virtual void SelectStateOverride(uint32_t id) = 0;
    virtual void SetVoltageFile(const std::wstring& path) = 0;
    virtual void SetCurrentFile(const std::wstring& path) = 0;
    virtual void SetCaptureFrameCount(uint32_t count) = 0;
    virtual void EnableFineGrained(bool on) = 0;
    virtual void SetStringOption(const std::string& text, uint32_t value) = 0;
    virtual void SetPlatformOption(uint32_t value) = 0;

protected:
    // The destructor is protected and not virtual, so no caller can delete an implementer through
    // this interface. Whoever receives the pointer uses it without owning it.
    ~IServerApp() = default;
};
