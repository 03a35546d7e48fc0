#pragma once
// The scheme of a measurement server reached directly over TCP (schemes "" and "tcp"): owns
// the transport, the command encoder and decoder, ties them to ServerAPI while connected, and
// relays the transport's status with two texts of its own. Main thread only.
#include "ServerAPI/ISchemeHandler.h"
#include "ServerAPI/IServerListener.h"
#include "Utils/TransportTCP.h"
#include "server/ClientCommandInterceptor.h"
#include "server/ConnectionAddress.h"
#include "server/ServerCommandInterceptor.h"

#include <memory>
#include <string>

class ServerAPI;

class SchemeHandlerTCP : public ISchemeHandler,
                         public IServerListener,
                         public IConnectionStatusListener {
public:
    explicit SchemeHandlerTCP(ServerAPI& server);
    ~SchemeHandlerTCP() override;
    SchemeHandlerTCP(const SchemeHandlerTCP&) = delete;
    SchemeHandlerTCP& operator=(const SchemeHandlerTCP&) = delete;

    // ISchemeHandler
    void Update(double elapsedSeconds) override;
    void Connect(const ConnectionAddress& address, bool flag) override;
    void Disconnect() override;
    ConnectionState GetState() override;
    ConnectionAddress GetAddress() override;
    std::unique_ptr<Subscription> AddStatusListener(IConnectionStatusListener* listener) override;

    // IConnectionStatusListener, from the transport
    void OnConnectionStateChanged() override;
    void OnStatusMessage(const std::wstring& text, int code) override;

private:
    ConnectionAddress address_;
    ServerAPI& server_;
    ListenerList<IConnectionStatusListener> listeners_;
    TransportTCP transport_;
    std::unique_ptr<Subscription> transportSubscription_;
    std::unique_ptr<Subscription> serverSubscription_;
    ServerCommandInterceptor encoder_;
    ClientCommandInterceptor decoder_;
    bool rejecting_ = false;
};
