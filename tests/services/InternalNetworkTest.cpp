/*
 * Tests two things. The first is how a semicolon-separated list of subnet patterns becomes a list
 * of address prefixes. The second is how IsInternalNetwork answers from a FakeNetworkHostInfo. It
 * sets the out flag when a local address starts with a prefix, and it returns true when a
 * looked-up host name places the machine in a known domain. With its third argument true it
 * resolves again; with it false it reuses the answers cached by the previous call in the process.
 */
#include "services/InternalNetwork.h"

#include "tests/support/FakeNetworkHostInfo.h"

#include <gtest/gtest.h>

using test::FakeNetworkHostInfo;

// A pattern ending in '*' loses its last two characters, so "10.*" gives "10" and "1*" gives "".
// Any other pattern, "*.1" included, is kept whole. An empty entry between two ';' gives an empty
// prefix.
TEST(InternalNetworkTest, PatternsBecomePrefixes)
{
    struct Case {
        const char* patterns;
        std::vector<std::string> prefixes;
    } const cases[] = {
        {"172.20.3.*;192.168.*", {"172.20.3", "192.168"}},
        {"10.1.2.3", {"10.1.2.3"}},
        {"10.*;", {"10"}},  // a final ';' adds nothing
        {"10.*;;11.*", {"10", "", "11"}},
        {"*.1;1*", {"*.1", ""}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patterns);
        EXPECT_EQ(SplitSubnetPatterns(c.patterns), c.prefixes);
    }
}

TEST(InternalNetworkTest, SubnetAndDomainAnswers)
{
    // addresses are the fake's local addresses; names map an address to the host name its lookup
    // returns.
    struct Case {
        const char* name;
        const char* patterns;
        std::vector<std::string> addresses;
        std::map<std::string, std::string> names;
        bool inSubnet;
        bool inDomain;
    } const cases[] = {
        {"address in a subnet",
         "172.20.3.*;192.168.*",
         {"127.0.0.1", "192.168.1.7"},
         {},
         true,
         false},
        {"no address in a subnet",
         "172.20.3.*;192.168.*",
         {"127.0.0.1", "10.0.0.2"},
         {},
         false,
         false},
        {"two ';' in a row match everything",
         "172.20.3.*;;192.168.*",
         {"10.0.0.2"},
         {},
         true,
         false},
        {"pattern without '*' is a prefix", "10.0", {"10.0.0.2"}, {}, true, false},
        {"pattern starting with '*' matches nothing", "*", {"10.0.0.2"}, {}, false, false},
        {"loopback alone",
         "198.51.100.*",
         {"127.0.0.1"},
         {{"127.0.0.1", "localhost"}},
         false,
         false},
        {"loopback named in a domain",
         "198.51.100.*",
         {"127.0.0.1"},
         {{"127.0.0.1", "dev.corp.brenmar.invalid"}},
         false,
         true},
        {"second domain", "", {"10.0.0.2"}, {{"10.0.0.2", "x.labs.brenmar.invalid"}}, false, true},
        {"no addresses at all", ";;", {}, {}, false, false},
    };
    // The "two ';' in a row" case passes because the empty prefix it produces matches any address.
    // With no addresses at all, even that empty prefix has nothing to match.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeNetworkHostInfo hosts(c.addresses, c.names);
        // The flag starts at the opposite of the expected answer, so the check below proves the
        // call wrote it.
        bool inSubnet = !c.inSubnet;
        // Each case forces a fresh check with true, so the cache left by the previous case plays
        // no part.
        EXPECT_EQ(IsInternalNetwork(c.patterns, &inSubnet, true, hosts), c.inDomain);
        EXPECT_EQ(inSubnet, c.inSubnet);
        // Every local address is looked up exactly once, even after an earlier address has already
        // matched a subnet.
        EXPECT_EQ(hosts.Lookups(), int(c.addresses.size()));
    }
}

// The cache is shared by calls across the process, so the order of the calls in this test is part
// of what it checks.
TEST(InternalNetworkTest, LaterCallsAreAnsweredFromTheCache)
{
    FakeNetworkHostInfo first({"192.168.1.7"}, {{"192.168.1.7", "a.corp.brenmar.invalid"}});
    bool inSubnet = false;
    EXPECT_TRUE(IsInternalNetwork("192.168.*", &inSubnet, true, first));
    EXPECT_TRUE(inSubnet);

    FakeNetworkHostInfo second({"10.0.0.2"});
    inSubnet = false;
    // This call is not forced, so it repeats the first call's answers: the new patterns and the
    // second fake are ignored and no lookup is made.
    EXPECT_TRUE(IsInternalNetwork("203.0.113.*", &inSubnet, false, second));  // other patterns
    EXPECT_TRUE(inSubnet);
    EXPECT_EQ(second.Lookups(), 0);
    EXPECT_TRUE(IsInternalNetwork("", nullptr, false, second));  // the flag may be left out

    // Forcing a check uses the second fake: its one address is resolved once, has no name, and
    // matches none of the patterns.
    EXPECT_FALSE(IsInternalNetwork("203.0.113.*", &inSubnet, true, second));  // forced again
    EXPECT_FALSE(inSubnet);
    EXPECT_EQ(second.Lookups(), 1);
}
