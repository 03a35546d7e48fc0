#pragma once
// Stand-ins for the command side of a connected measurement server: what ServerAPI sends is
// recorded, nothing is answered on its own. Tests answer for the server through ServerAPI's
// IClient operations (e.g. AcceptSubscriptions plays the server's 293).
#include "ServerAPI/ServerInterfaces.h"

#include <functional>
#include <string>
#include <vector>

class FakeServer : public IServer {
public:
    void SelectApplication(uint32_t id, uint32_t, const wchar_t*) override
    {
        selections.push_back(id);
    }
    bool OnApplicationList(const std::vector<ApplicationInfo>&) override { return false; }
    void ConnectApplication(const ConnectionAddress&) override {}
    bool GetApplicationAddress(ConnectionAddress&) override { return false; }
    bool IsApplicationConnection() override { return false; }

    std::vector<uint32_t> selections;  // the application ids chosen, NO_APPLICATION for none
};

class FakeServerApp : public IServerApp {
public:
    void SetSubscriptions(const std::vector<std::wstring>& uris) override
    {
        subscriptions = uris;
        if (onSubscriptions) onSubscriptions();
    }
    void SelectMetricSet(uint32_t) override {}
    void PerformAction(uint32_t id) override { actions.push_back(id); }
    void SetLogOutput(bool, bool) override {}
    void SetAveragingInterval(uint32_t interval) override
    {
        averagingIntervals.push_back(interval);
    }
    void SetSamplingInterval(uint32_t) override {}
    void SelectStateOverride(uint32_t) override {}
    void SetVoltageFile(const std::wstring&) override {}
    void SetCurrentFile(const std::wstring&) override {}
    void SetCaptureFrameCount(uint32_t count) override { captureFrameCounts.push_back(count); }
    void EnableFineGrained(bool) override {}
    void SetStringOption(const std::string&, uint32_t) override {}
    void SetPlatformOption(uint32_t value) override { platformOptions.push_back(value); }

    std::vector<std::wstring> subscriptions;  // the last list sent (code 293)
    std::function<void()> onSubscriptions;    // runs after each list is recorded
    std::vector<uint32_t> actions;
    std::vector<uint32_t> platformOptions;     // every platform option sent (code 302)
    std::vector<uint32_t> averagingIntervals;  // every averaging command, in microseconds
    std::vector<uint32_t> captureFrameCounts;  // every capture frame count sent
};
