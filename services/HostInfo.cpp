/*
 * Implements INetworkHostInfo with the system's interface list, reverse lookup and host name.
 * GetLocalAddresses yields the numeric IPv4 addresses. GetHostName reverse-resolves one of them
 * and cuts off the part it shares with the local host name's first label, through
 * StripLocalHostLabel.
 */
#include "services/HostInfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr size_t kHostNameBytes = 1025;
constexpr size_t kServiceBytes = 32;
}  // namespace

std::string StripLocalHostLabel(const std::string& name, const std::string& localHostName)
{
    // The loop stops at the local name's first '.' or at the first mismatch. With name "boxer.lan"
    // and local "box", shared reaches 3 and the result is "er.lan".
    size_t shared = 0;
    while (shared < localHostName.size() && localHostName[shared] != '.' && shared < name.size() &&
           name[shared] == localHostName[shared])
        ++shared;
    if (shared < localHostName.size() && localHostName[shared] == '.') ++shared;
    // With name "box" and local "box.corp", shared becomes 4, which is past the name's end, so the
    // result is empty.
    return shared < name.size() ? name.substr(shared) : std::string();
}

std::string HostInfo::GetHostName(const std::string& address) const
{
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    // Only the host name is used. The service text is asked for in numeric form and then dropped.
    socketAddress.sin_port = htons(443);
    socketAddress.sin_addr.s_addr = inet_addr(address.c_str());
    char name[kHostNameBytes];
    char service[kServiceBytes];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress, name,
                    sizeof name, service, sizeof service, NI_NUMERICSERV) != 0)
        return {};

    char localHostName[kHostNameBytes];
    // When the local host name is unavailable, the looked-up name is returned whole.
    if (gethostname(localHostName, sizeof localHostName) != 0) return name;
    localHostName[sizeof localHostName - 1] = '\0';  // not terminated when it was cut
    return StripLocalHostLabel(name, localHostName);
}

std::vector<std::string> HostInfo::GetLocalAddresses() const
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    // The list is freed on every return path.
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(list, freeifaddrs);

    std::vector<std::string> addresses;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        char text[kHostNameBytes];
        // Only AF_INET entries get this far, so the size of sockaddr_in fits each address.
        if (getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), text, sizeof text, nullptr, 0,
                        NI_NUMERICHOST) == 0)
            addresses.emplace_back(text);
    }
    return addresses;
}

INetworkHostInfo& GetHostInfo()
{
    // Never destroyed: a thread still in a reverse lookup when the process ends uses it.
    static HostInfo* const instance = new HostInfo;
    return *instance;
}
