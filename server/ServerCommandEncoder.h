#pragma once
// The client's side of every command: each operation builds one whole message and hands it
// to the consumer (the transport). Nothing is read back and refusals are not reported: a
// command given while disconnected is lost.
#include "ServerAPI/IConsumer.h"
#include "ServerAPI/IServer.h"
#include "ServerAPI/IServerApp.h"

class MessageWriter;

class ServerCommandEncoder : public IServer, public IServerApp {
public:
    explicit ServerCommandEncoder(IConsumer* consumer) : consumer_(consumer) {}
    virtual ~ServerCommandEncoder() = default;

    // IServer
    void SelectApplication(uint32_t id, uint32_t pid, const wchar_t* arguments) override;
    bool OnApplicationList(const std::vector<ApplicationInfo>& applications) override;
    void ConnectApplication(const ConnectionAddress& address) override;
    bool GetApplicationAddress(ConnectionAddress& address) override;
    bool IsApplicationConnection() override;

    // IServerApp
    void SetSubscriptions(const std::vector<std::wstring>& uris) override;
    void SelectMetricSet(uint32_t id) override;
    void PerformAction(uint32_t actionId) override;
    void SetLogOutput(bool toStdout, bool toStderr) override;
    void SetAveragingInterval(uint32_t interval) override;
    void SetSamplingInterval(uint32_t interval) override;
    void SelectStateOverride(uint32_t id) override;
    void SetVoltageFile(const std::wstring& path) override;
    void SetCurrentFile(const std::wstring& path) override;
    void SetCaptureFrameCount(uint32_t count) override;
    void EnableFineGrained(bool on) override;
    void SetStringOption(const std::string& text, uint32_t value) override;
    void SetPlatformOption(uint32_t value) override;

private:
    void Send(MessageWriter& writer);
    void SendU32(uint32_t code, uint32_t value);

    IConsumer* consumer_;
};
