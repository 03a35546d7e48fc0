#include "services/HostInfo.h"

#include "services/InternalNetwork.h"
#include "tests/support/PrivateNetwork.h"

#include <algorithm>
#include <gtest/gtest.h>

TEST(HostInfoTest, ReverseNameLosesTheLocalHostNamesFirstLabel)
{
    struct Case {
        const char* name;
        const char* local;
        const char* expected;
    } const cases[] = {
        {"box.corp.brenmar.invalid", "box.corp", "corp.brenmar.invalid"},
        {"box.corp.brenmar.invalid", "box", ".corp.brenmar.invalid"},  // short local name
        {"localhost", "buildhost", "localhost"},  // differs from the first character on
        {"buildhost", "buildhost", ""},
        {"box", "box.corp", ""},             // the name ends before the local name's '.'
        {"boxer.lab", "box.corp", "r.lab"},  // one character skipped after the shared label
        {"bo", "box", ""},
        {"anything", "", "anything"},
        {"", "box", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " on " << c.local);
        EXPECT_EQ(StripLocalHostLabel(c.name, c.local), c.expected);
    }
}

// The machine's real interfaces and resolver, in a network of its own where only loopback
// exists, so nothing leaves the machine.
TEST(HostInfoTest, RealInterfacesInAPrivateNetwork)
{
    if (!test::InPrivateNetwork()) return test::RunInPrivateNetwork();

    HostInfo hosts;
    EXPECT_EQ(hosts.GetLocalAddresses(), std::vector<std::string>{"127.0.0.1"});
    // Without a name the lookup gives the numeric text, or fails (empty) when the resolver it
    // would ask is out of reach, as it is here.
    const std::string unnamed = hosts.GetHostName("192.0.2.1");
    EXPECT_TRUE(unnamed.empty() || unnamed == "192.0.2.1") << unnamed;
    RecordProperty("loopback_name", hosts.GetHostName("127.0.0.1"));

    bool inSubnet = true;
    EXPECT_FALSE(IsInternalNetwork("198.51.100.*;203.0.113.*", &inSubnet, true));
    EXPECT_FALSE(inSubnet);
    EXPECT_FALSE(IsInternalNetwork("127.0.*", &inSubnet, true));
    EXPECT_TRUE(inSubnet);
}
