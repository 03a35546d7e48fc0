#pragma once
// Whether this machine is on the maker's own network: one of its IPv4 addresses begins with an
// internal subnet prefix, or the reverse name of one lies in one of the maker's domains.
// Computed once per process and cached.
#include "services/HostInfo.h"

#include <array>
#include <string>
#include <vector>

// The maker's two domains, compared as substrings of the reverse names.
inline constexpr std::array<const char*, 2> kInternalDomains = {"corp.brenmar.invalid",
                                                                "labs.brenmar.invalid"};

// ';'-separated patterns to address prefixes: "172.20.3.*;192.168.*" gives "172.20.3" and
// "192.168" (the character before a '*' goes too); a final ';' adds no empty prefix, two in a
// row do; a pattern that starts with '*' stays whole and so matches no address.
std::vector<std::string> SplitSubnetPatterns(const std::string& patterns);

// Sets *inSubnet (when not null) and returns whether a reverse name lies in a maker's domain.
// The first call, and every call with force, computes the answers over GetHostInfo(); other
// calls return the cached answers whatever their patterns. The reverse lookups run with the
// cache's lock held, so concurrent first calls wait for one computation.
bool IsInternalNetwork(const std::string& patterns, bool* inSubnet, bool force);
// The same over the given host information (a test double).
bool IsInternalNetwork(const std::string& patterns, bool* inSubnet, bool force,
                       const INetworkHostInfo& hosts);
