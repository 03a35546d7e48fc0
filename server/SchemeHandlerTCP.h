#pragma once
// The scheme of a measurement server reached directly over TCP (schemes "" and "tcp"): owns
// the transport, the command encoder and decoder, ties them to ServerAPI while connected, and
// relays the transport's status with two texts of its own. Main thread only.
#include "ServerAPI/ISchemeHandler.h"
#include "ServerAPI/IServerListener.h"
#include "Utils/TransportTCP.h"
#include "server/ClientCommandInterceptor.h"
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
    ConnectionAddress m_address;
    ServerAPI& m_server;
    ListenerList<IConnectionStatusListener> m_listeners;
    TransportTCP m_transport;
    std::unique_ptr<Subscription> m_transportSubscription;
    std::unique_ptr<Subscription> m_serverSubscription;
    ServerCommandInterceptor m_encoder;
    ClientCommandInterceptor m_decoder;
    bool m_rejecting = false;
};
