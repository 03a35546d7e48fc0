/*
 * Decides whether the machine is on an internal network and caches the answer process-wide under a
 * mutex. On the first call, or when forced, it walks every local IPv4 address. It sets the domain
 * flag when the address's reverse name contains one of kInternalDomains, and the subnet flag when
 * the address starts with a prefix from the ';'-separated patterns. Later calls reuse the cached
 * flags, whatever patterns they pass.
 */
#include "services/InternalNetwork.h"

#include "Utils/StringUtils.h"

#include <mutex>

namespace {

struct InternalNetworkCache {
    std::mutex lock;
    bool stale = true;
    bool inSubnet = false;
    bool inDomain = false;
};

InternalNetworkCache& Cache()
{
    static InternalNetworkCache cache;
    return cache;
}

bool InDomain(const std::string& name)
{
    for (const char* domain : kInternalDomains) {
        if (OS_UTILS::Contains(name, domain)) return true;
    }
    return false;
}

bool InSubnet(const std::string& address, const std::vector<std::string>& prefixes)
{
    for (const std::string& prefix : prefixes) {
        if (address.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> SplitSubnetPatterns(const std::string& patterns)
{
    std::vector<std::string> prefixes;
    OS_UTILS::SplitString(patterns, ";", prefixes);
    for (std::string& prefix : prefixes) {
        const size_t star = prefix.find('*');
        // Both the star and the character before it are cut: "10.1.*" has its star at 5 and
        // becomes "10.1". A pattern that starts with '*' is kept as it is.
        if (star != std::string::npos && star > 0) prefix.resize(star - 1);
    }
    return prefixes;
}

bool IsInternalNetwork(const std::string& patterns, bool* inSubnet, bool force)
{
    return IsInternalNetwork(patterns, inSubnet, force, GetHostInfo());
}

bool IsInternalNetwork(const std::string& patterns, bool* inSubnet, bool force,
                       const INetworkHostInfo& hosts)
{
    InternalNetworkCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.lock);
    // The patterns are parsed only when the cache is recomputed.
    if (cache.stale || force) {
        const std::vector<std::string> prefixes = SplitSubnetPatterns(patterns);
        cache.inSubnet = false;
        cache.inDomain = false;
        for (const std::string& address : hosts.GetLocalAddresses()) {
            // The reverse lookups run with the lock held, so concurrent callers wait for them.
            if (InDomain(hosts.GetHostName(address))) cache.inDomain = true;
            if (InSubnet(address, prefixes)) cache.inSubnet = true;
        }
        cache.stale = false;
    }
    // The subnet result is optional and is skipped for a null pointer; the return value reports
    // only the domain.
    if (inSubnet) *inSubnet = cache.inSubnet;
    return cache.inDomain;
}
