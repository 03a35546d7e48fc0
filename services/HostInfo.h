#pragma once
// The machine's own IPv4 addresses and their reverse names.
#include <string>
#include <vector>

class INetworkHostInfo {
public:
    virtual ~INetworkHostInfo() = default;
    // The name of a numeric IPv4 address without the local host name's first label (see
    // StripLocalHostLabel); the numeric text when it has no name; empty when the lookup fails.
    virtual std::string GetHostName(const std::string& address) const = 0;
    // The numeric IPv4 address of every interface, loopback included, in the system's order.
    virtual std::vector<std::string> GetLocalAddresses() const = 0;
};

// The operating system's interface list, reverse lookup and host name. Stateless.
class HostInfo final : public INetworkHostInfo {
public:
    std::string GetHostName(const std::string& address) const override;
    std::vector<std::string> GetLocalAddresses() const override;
};

// The process-wide HostInfo.
INetworkHostInfo& GetHostInfo();

// name from the position where it stops sharing the local host name's first label (and one
// character more when the local host name goes on with a '.'): "box.corp.x" with the local
// "box.corp" gives "corp.x"; a name that differs from the first character comes back whole.
std::string StripLocalHostLabel(const std::string& name, const std::string& localHostName);
