/*
 * Checks DiscoverProxy, which takes a proxy host and port from the first usable source:
 * https_proxy, then HTTPS_PROXY, then http_proxy, then an environment file. It also checks
 * ReadEnvironmentFileValue, which reads one key from such a file. ScopedEnv sets or removes each
 * variable for the life of a case, and TempDir holds the file, so every case starts from the
 * environment it describes.
 */
#include "services/ProxyDiscovery.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Null removes the variable, while "" sets it to an empty value; the "lower case set but empty"
// case depends on that difference.
constexpr const char* kUnset = nullptr;

// The four values give the case's variables and file text; host and port are the expected result,
// with "" and 0 meaning no proxy.
struct ProxyCase {
    const char* name;
    const char* httpsProxy;
    const char* httpsProxyUpper;
    const char* httpProxy;
    const char* environmentFile;
    const char* host;
    int port;
};

// The four proxy variables as the case says (http_proxy in upper case always unset).
struct ProxyEnvironment {
    // Built inside the loop, so each case's variables exist only while that case runs.
    explicit ProxyEnvironment(const ProxyCase& c)
        : httpsLower("https_proxy", c.httpsProxy),
          httpsUpper("HTTPS_PROXY", c.httpsProxyUpper),
          httpLower("http_proxy", c.httpProxy),
          httpUpper("HTTP_PROXY", kUnset)
    {
    }
    ScopedEnv httpsLower, httpsUpper, httpLower, httpUpper;
};

}  // namespace

// The port is read as the digits after ':' up to the first non-digit, so "12ab" gives 12. A host
// with no ':' gets 8080. A '#' cuts off the rest of the value. A value made only of blanks and
// quotes counts as unset, but an empty lower-case variable stops the search and gives no proxy.
TEST(ProxyDiscoveryTest, FirstNonEmptySourceGivesHostAndPort)
{
    const ProxyCase cases[] = {
        {"nothing anywhere", kUnset, kUnset, kUnset, "", "", 0},
        {"scheme, host, port, slash", "http://proxy.example:3128/", kUnset, kUnset, "",
         "proxy.example", 3128},
        {"https scheme", "https://secure.example:443", kUnset, kUnset, "", "secure.example", 443},
        {"bare host gets 8080", "proxy.example", kUnset, kUnset, "", "proxy.example", 8080},
        {"host and semicolon gets 8080", "proxy.example;", kUnset, kUnset, "", "proxy.example",
         8080},
        {"port with trailing text", "http://proxy.example:12ab", kUnset, kUnset, "",
         "proxy.example", 12},
        {"comment cut off", "proxy.example:2#old", kUnset, kUnset, "", "proxy.example", 2},
        {"blanks and quotes only count as unset", " \"' ", kUnset, "http://second:81", "", "second",
         81},
        {"upper case when lower is unset", kUnset, "upper.example:1", kUnset, "", "upper.example",
         1},
        {"lower case set but empty hides upper case", "", "upper.example:1", kUnset, "", "", 0},
        {"environment before the file", "env.example:1", kUnset, kUnset, "https_proxy=file:2\n",
         "env.example", 1},
        {"file line with quotes", kUnset, kUnset, kUnset,
         "PATH=/usr/bin\nhttps_proxy=\"http://file.example:8000/\"\n", "file.example", 8000},
        {"file https before file http", kUnset, kUnset, kUnset,
         "http_proxy=plain:1\nhttps_proxy=secure:2\n", "secure", 2},
        {"file upper-case key", kUnset, kUnset, kUnset, "HTTP_PROXY=plain\n", "plain", 8080},
        {"file comment lines skipped", kUnset, kUnset, kUnset,
         "# https_proxy=old:1\nhttp_proxy = new:3 # current\n", "new", 3},
    };
    // One directory serves every case; the file named "environment" is rewritten each time, even
    // with empty text.
    TempDir dir;
    for (const ProxyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyEnvironment environment(c);
        // Write returns the path of the file it wrote, which DiscoverProxy reads only when no
        // variable gives a value.
        const ProxySetting proxy = DiscoverProxy(dir.Write("environment", c.environmentFile));
        EXPECT_EQ(proxy.host, c.host);
        EXPECT_EQ(proxy.port, c.port);
    }
}

// Only http_proxy and HTTPS_PROXY are checked in upper and lower case here; with all four unset
// and no file, the result is an empty host and port 0, without throwing.
TEST(ProxyDiscoveryTest, MissingEnvironmentFileMeansNoProxy)
{
    ScopedEnv a("https_proxy", kUnset), b("HTTPS_PROXY", kUnset), c("http_proxy", kUnset),
        d("HTTP_PROXY", kUnset);
    const ProxySetting proxy = DiscoverProxy("/nonexistent/environment");
    EXPECT_EQ(proxy.host, "");
    EXPECT_EQ(proxy.port, 0);
}

// Unlike a value with no ':', a ':' followed by no digits throws. "abc" and an empty port raise
// std::invalid_argument, and 99999999999, which is too large for an int, raises std::out_of_range.
// In both cases the test expects what() to read exactly "stoi".
TEST(ProxyDiscoveryTest, PortThatIsNoNumberThrowsStoi)
{
    struct Case {
        const char* value;
        bool outOfRange;
    } const cases[] = {
        {"http://proxy:abc/", false}, {"proxy:", false}, {"proxy:99999999999", true}};
    // The other three variables stay unset for every case, so only https_proxy decides the result.
    ScopedEnv b("HTTPS_PROXY", kUnset), c("http_proxy", kUnset), d("HTTP_PROXY", kUnset);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ScopedEnv https("https_proxy", c.value);
        try {
            DiscoverProxy("/nonexistent/environment");
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_TRUE(c.outOfRange);
            EXPECT_STREQ(e.what(), "stoi");
        } catch (const std::invalid_argument& e) {
            EXPECT_FALSE(c.outOfRange);
            EXPECT_STREQ(e.what(), "stoi");
        }
    }
}

// The key is matched at the start of a line after any blanks or tabs, in either case. Quotes and a
// '#' comment are removed from the value. The first matching line wins even when its value is
// empty. Since the key is matched only as a prefix, "https_proxyx=odd" yields "xodd": the text
// after the key, without its '='.
TEST(ProxyDiscoveryTest, EnvironmentFileValueOfTheFirstMatchingLine)
{
    struct Case {
        const char* name;
        const char* file;
        const char* value;
    } const cases[] = {
        {"quoted value", "https_proxy=\"http://p:1/\"\n", "http://p:1/"},
        {"single quotes, tabs and blanks", "\thttps_proxy = 'p:1'\n", "p:1"},
        {"upper-case key", "HTTPS_PROXY=p:2\n", "p:2"},
        {"first matching line wins even when empty", "https_proxy=\nhttps_proxy=late:3\n", ""},
        {"a longer key matches by its prefix", "http_proxy=no\nhttps_proxyx=odd\n", "xodd"},
        {"comment cut", "https_proxy=p:4#note\n", "p:4"},
        {"no such key", "PATH=/bin\n", ""},
        {"last line without line feed", "A=1\nhttps_proxy=p:5", "p:5"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadEnvironmentFileValue(dir.Write("environment", c.file), "https_proxy"),
                  c.value);
    }
    // A file that does not exist reads as an empty value rather than an error.
    EXPECT_EQ(ReadEnvironmentFileValue(dir.File("missing"), "https_proxy"), "");
}
