#pragma once
// Framed protocol messages over one TCP connection to the measurement server. Connecting,
// receiving and sending happen on threads of its own; everything that reaches the rest of the
// program (received messages, state changes, failure texts) is delivered by Poll() on the
// polling thread, which is also the only thread that may call the public operations.
#include "ServerAPI/IConnectionStatusListener.h"
#include "ServerAPI/IConsumer.h"
#include "ServerAPI/ServerTypes.h"
#include "ServerAPI/Subscription.h"
#include "Utils/DataSocket.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ConnectThreadLoop;
class ReceiveThreadLoop;
class SendThreadLoop;

class TransportTCP : public IConsumer {
public:
    TransportTCP();
    virtual ~TransportTCP();
    TransportTCP(const TransportTCP&) = delete;
    TransportTCP& operator=(const TransportTCP&) = delete;

    // New listeners go to the front; destroying the handle removes the listener.
    std::unique_ptr<Subscription> Subscribe(IConnectionStatusListener* listener);
    ConnectionState GetState() const { return state_; }
    // address: host or host:port (the port may be a service name; default 27072).
    void Connect(const std::wstring& address);
    void Disconnect();
    // Finishes a pending attempt, reports failures, runs the handshake and hands every message
    // received since the last call to the consumer (may be null). A malformed metric-values
    // payload throws InvalidBufferFormat.
    void Poll(IConsumer* consumer);

    // IConsumer: queues one whole message for sending; false while there is no connection.
    bool Consume(std::vector<uint8_t>& message) override;

    static std::vector<uint8_t> BuildClientHello();

private:
    // Hands on every received message; throws InvalidBufferFormat, before the first, when a
    // metric-values message among them breaks the layout.
    void Pump(IConsumer* consumer);
    bool OnHandshakeMessage(uint32_t code);
    bool CheckLoopErrors();
    void ReportSocketError(int socketError);
    void DoDisconnect();
    void DropConnectAttempt();
    void SetState(ConnectionState state);
    void Report(const std::wstring& text);

    ListenerList<IConnectionStatusListener> listeners_;
    ConnectionState state_ = CONNECTION_DISCONNECTED;
    DataSocket socket_;
    std::unique_ptr<ConnectThreadLoop> connectLoop_;
    std::unique_ptr<ReceiveThreadLoop> receiveLoop_;
    std::unique_ptr<SendThreadLoop> sendLoop_;
    bool helloSent_ = false;
    bool noErrorReceived_ = false;
    bool handshakeDone_ = false;
    uint64_t connection_ = 0;          // counts connects and disconnects
    std::vector<uint8_t> serverTime_;  // the synthetic server-time message, reused
};
