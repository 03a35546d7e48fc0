#pragma once
#include "ServerAPI/ServerTypes.h"

#include <cstdint>
#include <vector>

struct ConnectionAddress;  // defined with its parser in server/ConnectionAddress.h

// Outgoing commands valid while a server is connected.
class IServer {
public:
    virtual void SelectApplication(uint32_t id, uint32_t pid, const wchar_t* arguments) = 0;
    // Returns true when the implementer takes the list over (listeners are then not told).
    virtual bool OnApplicationList(const std::vector<ApplicationInfo>& applications) = 0;
    virtual void ConnectApplication(const ConnectionAddress& address) = 0;
    virtual bool GetApplicationAddress(ConnectionAddress& address) = 0;
    virtual bool IsApplicationConnection() = 0;

protected:
    ~IServer() = default;
};
