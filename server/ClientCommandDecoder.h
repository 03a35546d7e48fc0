#pragma once
// Turns one received server message into at most one IClient call. Misfits throw
// InvalidBufferFormat before the call; unknown codes are dropped.
#include "ServerAPI/IClient.h"
#include "ServerAPI/IConsumer.h"

class IServerApp;

class ClientCommandDecoder : public IConsumer {
public:
    // Neither is owned. serverApp is handed on with every current application but none.
    ClientCommandDecoder(IServerApp* serverApp, IClient* client)
        : serverApp_(serverApp),
          client_(client)
    {
    }
    virtual ~ClientCommandDecoder() = default;

    // message: header and payload, header word 3 (the read position) set to 0.
    bool Consume(std::vector<uint8_t>& message) override;

protected:
    IServerApp* serverApp_;
    IClient* client_;
};
