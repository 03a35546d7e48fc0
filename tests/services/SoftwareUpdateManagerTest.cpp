/*
 * Exercises SoftwareUpdateManager. CheckForUpdate builds a request address from a base address and
 * a query value and starts a download, either through a recording HTTP layer or over a real
 * loopback connection. Update, called once per frame, delivers finished downloads to the result
 * callback. The callback reports whether the service's version is newer than the configured
 * product version, along with that version and its download location, or an error text. SetUp
 * loads IsInternalNetwork's cache so that no check asks this machine's resolver, and
 * NoProxyEnvironment keeps proxies out of every request.
 */
#include "services/SoftwareUpdateManager.h"

#include "services/InternalNetwork.h"
#include "tests/services/NoProxyEnvironment.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/FakeNetworkHostInfo.h"
#include "tests/support/Loopback.h"
#include "tests/support/RecordingHttpRequest.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Base address of the update service; the request appends the query value to it, giving for
// example kBase + "0".
const std::string kBase = "https://update.vexa.invalid/services/vexa_version/";
const std::string kLocation = "https://update.vexa.invalid/download/vexa-20.2.0";
// The error text every answer that cannot be used as an update document reports, with an empty
// version and location.
const std::string kParseFailure =
    "Failed to parse software update XML. Contact the Vexa support team.";

// Splits "major.minor.build" at its first two dots, so "20.2.0" gives major "20", minor "2", build
// "0". The version given must contain two dots.
std::string Document(const std::string& version, const std::string& location = kLocation)
{
    const size_t first = version.find('.');
    const size_t second = version.find('.', first + 1);
    return "<vexa_update><latest_version major=\"" + version.substr(0, first) + "\" minor=\"" +
           version.substr(first + 1, second - first - 1) + "\" build=\"" +
           version.substr(second + 1) + "\" location=\"" + location + "\"/></vexa_update>";
}

// The four arguments of one result callback, kept in the order the callbacks arrived.
struct Result {
    bool newer;
    std::string version;
    std::string location;
    std::string error;
};

class SoftwareUpdateManagerTest : public testing::Test {
protected:
    // The internal-network answers every check will find in the cache, so that no test asks
    // this machine's resolver.
    static void SetNetwork(bool inSubnet, bool inDomain)
    {
        // The fake's only address is named inside the domain or has an empty name. Forcing the
        // check with true replaces whatever an earlier test left in the cache.
        test::FakeNetworkHostInfo hosts({"10.0.0.2"},
                                        {{"10.0.0.2", inDomain ? "a.corp.brenmar.invalid" : ""}});
        IsInternalNetwork(inSubnet ? "10.*" : "198.51.100.*", nullptr, true, hosts);
    }
    // Each test starts outside both the internal subnets and the domain unless it calls SetNetwork
    // itself.
    void SetUp() override { SetNetwork(false, false); }

    // The manager's own patterns do not decide its answers, since its checks are not forced and so
    // reuse the cache SetNetwork filled. The callback captures this, so a manager must not outlive
    // its test.
    std::unique_ptr<SoftwareUpdateManager> Make(const std::string& base)
    {
        auto manager = std::make_unique<SoftwareUpdateManager>("198.51.100.*", base);
        manager->SetResultCallback(
            [this](bool newer, std::string version, std::string location, std::string error) {
                results_.push_back({newer, version, location, error});
            });
        return manager;
    }
    std::vector<std::string> Addresses(test::HttpRecord& record)
    {
        std::vector<std::string> addresses;
        for (const test::HttpCall& call : record.Calls()) addresses.push_back(call.address);
        return addresses;
    }

    // A member, so the proxy variables are fixed before the test body runs. A ScopedEnv made
    // inside a test still overrides them.
    NoProxyEnvironment noProxy_;
    std::vector<Result> results_;
};

void ExpectResult(const Result& r, bool newer, const std::string& version,
                  const std::string& location, const std::string& error)
{
    EXPECT_EQ(r.newer, newer);
    EXPECT_EQ(r.version, version);
    EXPECT_EQ(r.location, location);
    EXPECT_EQ(r.error, error);
}

}  // namespace

// Without a query hook the value appended is 0. An empty base sends no request at all, but still
// makes its one request object.
TEST_F(SoftwareUpdateManagerTest, RequestAddressIsTheBaseFollowedByTheQueryValue)
{
    struct Case {
        std::string base;
        std::vector<std::string> addresses;
    } const cases[] = {
        {kBase, {kBase + "0", kBase + "0", kBase + "0"}},
        {"https://update.vexa.invalid/check?v=",
         std::vector<std::string>(3, "https://update.vexa.invalid/check?v=0")},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        test::ScopedHttpRequestFactory web;
        auto manager = Make(c.base);
        for (int32_t kind : {SoftwareUpdateManager::kStartUp, SoftwareUpdateManager::kTcpConnection,
                             SoftwareUpdateManager::kAndroidConnection})
            manager->CheckForUpdate(kind, false);
        EXPECT_EQ(Addresses(web.Record()), c.addresses);
        // All three checks share one request object per manager.
        EXPECT_EQ(web.Record().ObjectsMade(), 1);
    }
    // No answer is ever added and Update is never called, so no callback may fire.
    EXPECT_TRUE(results_.empty());
}

// The hook is asked only outside the subnets. 120 against 121 shows the flag the hook gets: false
// for a release build outside the domain, and true inside the domain or for a development build.
// Inside a subnet the value is 0 whatever the hook would return.
TEST_F(SoftwareUpdateManagerTest, QueryHookIsAskedOutsideTheInternalSubnets)
{
    struct Case {
        const char* name;
        bool inSubnet, inDomain, release;
        int32_t value;  // os type x 100 + kind x 10 + flag, or 0
    } const cases[] = {
        {"in subnet", true, true, false, 0},
        {"outside, release build", false, false, true, 120},
        {"outside, in domain", false, true, true, 121},
        {"outside, development build", false, false, false, 121},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetNetwork(c.inSubnet, c.inDomain);
        test::ScopedHttpRequestFactory web;
        auto manager = Make(kBase);
        // Before a hook is set the value is 0, even outside the subnets.
        EXPECT_EQ(manager->BuildQueryValue(SoftwareUpdateManager::kAndroidConnection, false), 0);
        manager->SetQueryValueHook(
            [](int32_t os, int32_t kind, bool flag) { return os * 100 + kind * 10 + flag; });
        manager->ProductInfo().SetVersion(c.release, 20, 1, 0);
        EXPECT_EQ(manager->BuildQueryValue(SoftwareUpdateManager::kAndroidConnection, false),
                  c.value);
        bool inSubnet = !c.inSubnet;
        // The manager's own check, not forced, gives back what SetNetwork cached: the domain as
        // its result and the subnet through the flag.
        EXPECT_EQ(manager->CheckInternalNetwork(&inSubnet, false), c.inDomain);
        EXPECT_EQ(inSubnet, c.inSubnet);
    }
}

// Every answer, good or bad, leads to exactly one callback, and only through an Update that runs
// after the answer exists. The "equal" and "newer build" cases place the default configured
// version at 20.1.1582212073: that build is not newer and the next one is. A download error is
// reported as it stands even when a body came with it.
TEST_F(SoftwareUpdateManagerTest, EveryAnswerRaisesExactlyOneCallback)
{
    struct Case {
        const char* name;
        std::string body, error;
        bool newer;
        std::string version, location, resultError;
    } const cases[] = {
        {"newer", Document("20.2.0"), "", true, "20.2.0", kLocation, ""},
        {"equal", Document("20.1.1582212073"), "", false, "20.1.1582212073", kLocation, ""},
        {"older", Document("19.9.9"), "", false, "19.9.9", kLocation, ""},
        {"newer build", Document("20.1.1582212074"), "", true, "20.1.1582212074", kLocation, ""},
        {"missing location", "<latest_version major=\"20\" minor=\"2\" build=\"0\" channel=\"x\"/>",
         "", false, "", "", kParseFailure},
        {"unsafe location", Document("20.2.0", "file:///etc/passwd"), "", false, "", "",
         kParseFailure},
        {"location with a blank", Document("20.2.0", "https://u.invalid/a b"), "", false, "", "",
         kParseFailure},
        {"empty body", "", "", false, "", "", kParseFailure},
        {"not a document", "<html>Service unavailable", "", false, "", "", kParseFailure},
        {"download error", "", "HTTP request to web service failed: Timeout was reached\n", false,
         "", "", "HTTP request to web service failed: Timeout was reached\n"},
        {"download error with a body", Document("20.2.0"), "failed\n", false, "", "", "failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        results_.clear();
        test::ScopedHttpRequestFactory web;
        auto manager = Make(kBase);
        manager->CheckForUpdate(SoftwareUpdateManager::kStartUp, false);
        manager->Update(0.016f);
        EXPECT_TRUE(results_.empty()) << "no answer yet";
        web.Record().AddAnswer(c.body, c.error);
        manager->Update(0.016f);
        // A second Update must not repeat the callback.
        manager->Update(0.016f);
        ASSERT_EQ(results_.size(), 1u);
        ExpectResult(results_[0], c.newer, c.version, c.location, c.resultError);
    }
}

// Two checks are in flight at once. Answers are taken in the order the requests were made, and
// each gets its own callback in that order.
TEST_F(SoftwareUpdateManagerTest, OverlappingChecksAreAnsweredEach)
{
    test::ScopedHttpRequestFactory web;
    auto manager = Make(kBase);
    manager->CheckForUpdate(SoftwareUpdateManager::kStartUp, false);
    manager->CheckForUpdate(SoftwareUpdateManager::kTcpConnection, false);
    web.Record().AddAnswer(Document("20.2.0"));
    web.Record().AddAnswer("", "failed\n");
    for (int frame = 0; frame < 4; ++frame) manager->Update(0.016f);
    ASSERT_EQ(results_.size(), 2u);
    ExpectResult(results_[0], true, "20.2.0", kLocation, "");
    ExpectResult(results_[1], false, "", "", "failed\n");
}

TEST_F(SoftwareUpdateManagerTest, ConfiguredVersionDecidesWhatIsNewer)
{
    test::ScopedHttpRequestFactory web;
    auto manager = Make(kBase);
    // Setting the version to 19.0.0 makes 20.1.0 newer; after ResetVersion the default version
    // applies, and 20.1.0 is not newer than it.
    manager->ProductInfo().SetVersion(true, 19, 0, 0);
    manager->CheckForUpdate(SoftwareUpdateManager::kStartUp, false);
    web.Record().AddAnswer(Document("20.1.0"));
    manager->Update(0.016f);

    manager->ProductInfo().ResetVersion();
    manager->CheckForUpdate(SoftwareUpdateManager::kStartUp, false);
    web.Record().AddAnswer(Document("20.1.0"));
    manager->Update(0.016f);

    ASSERT_EQ(results_.size(), 2u);
    EXPECT_TRUE(results_[0].newer);
    EXPECT_FALSE(results_[1].newer);
}

TEST_F(SoftwareUpdateManagerTest, LocalDocumentIsAnsweredBeforeTheCheckReturns)
{
    TempDir dir;
    const std::string path = dir.Write("update.xml", Document("20.2.0"));
    auto manager = Make("file://" + path);  // no number may be appended to this name
    manager->CheckForUpdate(SoftwareUpdateManager::kStartUp, false);
    ASSERT_EQ(results_.size(), 1u);
    ExpectResult(results_[0], true, "20.2.0", kLocation, "");
}

TEST_F(SoftwareUpdateManagerTest, FetchedAnswersArriveThroughUpdate)
{
    // The server maps request paths to answers. The paths end in "0" because that is the query
    // value appended to the base. The second path answers with status 404.
    FakeHttpServer server(R"({"/services/vexa_version/0": {"body": )" +
                          FakeHttpServer::JsonString(Document("20.2.0")) + R"(},
                              "/moved/0": {"status": 404, "body": "<html>Not Found</html>"}})");
    ASSERT_NE(server.Port(), 0);
    struct Case {
        std::string base;
        bool newer;
        std::string error;
    } const cases[] = {
        {server.Url("/services/vexa_version/"), true, ""},
        {"http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/", false,
         "HTTP request to web service failed: Couldn't connect to server\n"},
        // Not a document that failed to parse: the service's answer was no document.
        {server.Url("/moved/"), false,
         "HTTP request to web service failed: the server answered with HTTP status 404\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        results_.clear();
        auto manager = Make(c.base);
        manager->CheckForUpdate(SoftwareUpdateManager::kStartUp, false);
        EXPECT_TRUE(results_.empty());
        // Polls Update every 5 ms for up to 60 s, since a real connection finishes at an unknown
        // time.
        ASSERT_TRUE(test::WaitUntil([&] { return !results_.empty(); }, 60s,
                                    [&] { manager->Update(0.016f); }, 5ms));
        // Three more frames must not produce a second callback.
        for (int frame = 0; frame < 3; ++frame) manager->Update(0.016f);
        ASSERT_EQ(results_.size(), 1u);
        EXPECT_EQ(results_[0].newer, c.newer);
        EXPECT_EQ(results_[0].error, c.error);
    }
}

// "port" is not a number, so reading the proxy setting throws std::invalid_argument out of
// CheckForUpdate. No download starts, and no callback follows.
TEST_F(SoftwareUpdateManagerTest, UnreadableProxySettingReachesTheCaller)
{
    ScopedEnv bad("https_proxy", "proxy.vexa.invalid:port");
    auto manager = Make(kBase);
    EXPECT_THROW(manager->CheckForUpdate(SoftwareUpdateManager::kStartUp, false),
                 std::invalid_argument);
    manager->Update(0.016f);
    EXPECT_TRUE(results_.empty());
}

// One thread checks while the main thread changes the base address. Each of the 200 recorded
// addresses must be one whole base followed by "0", never a mix of the two.
TEST_F(SoftwareUpdateManagerTest, BaseAddressMayChangeWhileACheckRuns)
{
    test::ScopedHttpRequestFactory web;
    auto manager = Make(kBase);
    const std::string other = "https://mirror.vexa.invalid/services/vexa_version/";
    constexpr int kChecks = 200;
    std::thread checker([&] {
        for (int i = 0; i < kChecks; ++i)
            manager->CheckForUpdate(SoftwareUpdateManager::kStartUp, false);
    });
    for (int i = 0; i < kChecks; ++i) manager->SetBaseAddress(i % 2 ? kBase : other);
    checker.join();
    const std::vector<std::string> addresses = Addresses(web.Record());
    ASSERT_EQ(addresses.size(), size_t(kChecks));
    for (const std::string& address : addresses)
        EXPECT_TRUE(address == kBase + "0" || address == other + "0") << address;
}
