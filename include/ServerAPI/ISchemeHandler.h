#pragma once
#include "ServerAPI/IConnectionStatusListener.h"
#include "ServerAPI/ServerTypes.h"
#include "ServerAPI/Subscription.h"

#include <memory>

struct ConnectionAddress;  // defined with its parser in server/ConnectionAddress.h

// A connection scheme ("", "tcp", "android") and the connection manager over them.
class ISchemeHandler {
public:
    virtual void Update(double elapsedSeconds) = 0;
    virtual void Connect(const ConnectionAddress& address, bool flag) = 0;
    virtual void Disconnect() = 0;
    virtual ConnectionState GetState() = 0;
    virtual ConnectionAddress GetAddress() = 0;
    virtual std::unique_ptr<Subscription> AddStatusListener(IConnectionStatusListener* l) = 0;
    virtual ~ISchemeHandler() = default;
};
