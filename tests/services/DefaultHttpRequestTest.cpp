/*
 * Tests DefaultHttpRequest against local fake servers. File addresses are answered synchronously
 * inside AddRequest. Network addresses are queued and are started and finished only by
 * ProcessQueue calls, which deliver results to the completion callback. Post runs at once and
 * leaves its outcome in GetLastStatus. The cases cover size limits, redirects, certificate checks,
 * stalls, destruction during a transfer, adding from another thread, and proxy discovery from
 * variables and from an environment file.
 */
#include "services/DefaultHttpRequest.h"

#include "Utils/UniqueFd.h"
#include "tests/services/NoProxyEnvironment.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Loopback.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/SelfSignedTlsServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Every network error text starts with this; the transfer's own message and a newline follow it.
const std::string kFailure = "HTTP request to web service failed: ";

struct Delivery {
    std::string body;
    std::string error;
};

class DefaultHttpRequestTest : public testing::Test {
protected:
    // Each object reads its proxy lines from a file written from environmentFile_ at this moment,
    // so a case must set that string before calling Make.
    std::unique_ptr<DefaultHttpRequest> Make(const HttpGetLimits& limits = {})
    {
        auto request = std::make_unique<DefaultHttpRequest>(
            dir_.Write("environment", environmentFile_), limits);
        // Deliveries can come from whichever thread calls AddRequest or ProcessQueue, so they are
        // appended under the lock.
        request->SetCompletionCallback([this](std::string body, std::string error) {
            std::lock_guard<std::mutex> lock(lock_);
            deliveries_.push_back({std::move(body), std::move(error)});
        });
        return request;
    }
    size_t Delivered()
    {
        std::lock_guard<std::mutex> lock(lock_);
        return deliveries_.size();
    }
    Delivery At(size_t index)
    {
        std::lock_guard<std::mutex> lock(lock_);
        return deliveries_.at(index);
    }
    // Pumps the queue as the main loop does until count answers have arrived.
    bool PumpUntil(IHttpRequest& request, size_t count, std::chrono::milliseconds limit = 60s)
    {
        // Calls ProcessQueue every 5 ms until count deliveries have arrived or the limit passes;
        // the 60 s default allows for loaded machines.
        return test::WaitUntil([&] { return Delivered() >= count; }, limit,
                               [&] { request.ProcessQueue(); }, 5ms);
    }
    // The one answer to a GET of address.
    Delivery Get(const std::string& address, const HttpGetLimits& limits = {})
    {
        auto request = Make(limits);
        const size_t before = Delivered();
        request->AddRequest(address);
        EXPECT_TRUE(PumpUntil(*request, before + 1)) << "no answer from " << address;
        // Returns an empty Delivery when nothing arrived, so the caller's checks fail instead of
        // reading past the vector.
        return Delivered() > before ? At(before) : Delivery{};
    }

    NoProxyEnvironment noProxy_;
    TempDir dir_;
    std::string environmentFile_;  // the system-wide proxy lines the objects see
    std::mutex lock_;
    std::vector<Delivery> deliveries_;
};

}  // namespace

TEST(HttpStatusTest, ResultCodesMapToStatuses)
{
    const std::vector<int> proxy = {5};
    const std::vector<int> unreachable = {6, 7, 9, 21, 22, 23, 25, 26, 55, 56, 89};
    const std::vector<int> timedOut = {28};
    const std::vector<int> tls = {35, 53, 54, 58, 59, 64, 66, 77, 80, 82, 83, 90, 91};
    const auto in = [](const std::vector<int>& codes, int code) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    // Covers every code below 130, so a code that moves between groups is caught.
    for (int code = 0; code < 130; ++code) {
        SCOPED_TRACE(code);
        HttpStatus expected = kHttpOtherFailure;  // 60 (peer verification) and 92 up among them
        if (code == 0) expected = kHttpSuccess;
        if (in(proxy, code)) expected = kHttpProxyUnresolved;
        if (in(unreachable, code)) expected = kHttpUnreachable;
        if (in(timedOut, code)) expected = kHttpTimedOut;
        if (in(tls, code)) expected = kHttpTlsFailure;
        EXPECT_EQ(HttpStatusForCurlCode(code), expected);
    }
}

// libcurl's global set-up runs once, whichever thread makes the first request object.
TEST(HttpGlobalInitTest, OnceFromAnyNumberOfThreads)
{
    NoProxyEnvironment noProxy;
    // Each Post goes to a loopback port with nothing listening, so it fails as unreachable.
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/collect";
    std::vector<std::thread> senders;
    std::atomic<int> unreachable{0};
    for (int i = 0; i < 8; ++i) {
        senders.emplace_back([&] {
            // Every thread gets true, whether it did the set-up or found it already done.
            EXPECT_TRUE(HttpGlobalInit());
            DefaultHttpRequest request("/nonexistent/environment");
            request.Post(refused, "v=1", 30);
            if (request.GetLastStatus() == kHttpUnreachable) ++unreachable;
        });
    }
    for (std::thread& sender : senders) sender.join();
    // All eight requests got the unreachable status, so each object worked after the concurrent
    // set-up.
    EXPECT_EQ(unreachable, 8);
}

TEST_F(DefaultHttpRequestTest, FileAddressIsAnsweredBeforeAddRequestReturns)
{
    auto request = Make();
    // A 22-byte body with a zero byte inside; a local file keeps it whole, while a network body is
    // cut at the zero byte.
    const std::string content("<latest_version/>\0tail", 22);
    request->AddRequest("file://" + dir_.Write("update.xml", content));
    ASSERT_EQ(Delivered(), 1u);
    EXPECT_EQ(At(0).body, content);  // a local file comes whole
    EXPECT_EQ(At(0).error, "");
    EXPECT_FALSE(request->IsBusy());

    // A missing file gives an empty body and no error text.
    request->AddRequest("file://" + dir_.File("missing.xml"));
    ASSERT_EQ(Delivered(), 2u);
    EXPECT_EQ(At(1).body, "");
    EXPECT_EQ(At(1).error, "");

    request->ProcessQueue();  // nothing was queued
    EXPECT_FALSE(request->IsBusy());
    EXPECT_EQ(Delivered(), 2u);
}

// A FIFO or a device under the address would block the caller, with the object's lock held,
// until someone writes (or read for ever); a huge file would be read whole.
TEST_F(DefaultHttpRequestTest, LocalFileIsARegularFileWithinTheSizeLimit)
{
    HttpGetLimits limits;
    // The limit also applies to local files: 1000 bytes pass and 1001 fail.
    limits.maxResponseBytes = 1000;
    auto request = Make(limits);
    const std::string fifo = dir_.File("update.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir_.File("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    struct Case {
        std::string path;
        std::string body;
        std::string error;
    } const cases[] = {
        {dir_.Write("limit.xml", std::string(1000, 'a')), std::string(1000, 'a'), ""},
        {dir_.Write("large.xml", std::string(1001, 'a')), "", ": larger than 1000 bytes\n"},
        {fifo, "", ": not a regular file\n"},
        {folder, "", ": not a regular file\n"},
        {"/dev/zero", "", ": not a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const size_t before = Delivered();
        // AddRequest runs on its own thread, so a blocking open of the FIFO cannot hang the test.
        std::thread caller([&] { request->AddRequest("file://" + c.path); });
        const bool answered = test::WaitUntil([&] { return Delivered() > before; }, 10s);
        // A reader blocked on the FIFO ends once a writer has come and gone.
        if (!answered) UniqueFd(open(c.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        caller.join();
        EXPECT_TRUE(answered) << "AddRequest blocked";
        ASSERT_EQ(Delivered(), before + 1);
        EXPECT_EQ(At(before).body, c.body);
        EXPECT_EQ(At(before).error, c.error.empty() ? "" : "Failed to read " + c.path + c.error);
    }
    EXPECT_FALSE(request->IsBusy());
}

TEST_F(DefaultHttpRequestTest, QueuedAddressesAreFetchedBackToBack)
{
    FakeHttpServer server(R"({"/first": {"body": "one"}, "/second": {"body": "two"}})");
    ASSERT_NE(server.Port(), 0);
    auto request = Make();
    request->AddRequest(server.Url("/first"));
    request->AddRequest(server.Url("/second"));
    EXPECT_FALSE(request->IsBusy());  // queued is not busy

    request->ProcessQueue();
    // ProcessQueue starts only the first transfer.
    EXPECT_TRUE(request->IsBusy());
    ASSERT_TRUE(PumpUntil(*request, 1));
    EXPECT_TRUE(request->IsBusy()) << "the call that delivered the first started the second";
    ASSERT_TRUE(PumpUntil(*request, 2));
    EXPECT_FALSE(request->IsBusy());

    EXPECT_EQ(At(0).body, "one");
    EXPECT_EQ(At(1).body, "two");
    EXPECT_EQ(At(0).error + At(1).error, "");
    // The server logged two requests and the first was for /first, which confirms the queue order.
    const auto requests = server.LogLines(R"("event": "request")");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].find(R"("target": "/first")"), std::string::npos);
}

TEST_F(DefaultHttpRequestTest, AnswersOfTheWebService)
{
    FakeHttpServer server(R"({
        "/nul": {"body_hex": "3c613e00627574"},
        "/missing-page": {"status": 404, "body": "gone"},
        "/failing": {"status": 500, "body": "<html>Internal Server Error</html>"},
        "/moved": {"location": "/target"},
        "/target": {"body": "arrived"},
        "/r1": {"location": "/r2"}, "/r2": {"location": "/r3"},
        "/r3": {"location": "/r4"}, "/r4": {"location": "/r5"}, "/r5": {"location": "/r6"},
        "/r6": {"location": "/target"},
        "/to-file": {"location": "file:///etc/hostname"},
        "/to-ftp": {"location": "ftp://127.0.0.1:1/x"},
        "/large": {"repeat": ["a", 1001]},
        "/limit": {"repeat": ["a", 1000]}
    })");
    ASSERT_NE(server.Port(), 0);
    HttpGetLimits limits;
    limits.maxResponseBytes = 1000;
    struct Case {
        const char* path;
        std::string body;
        std::string error;
    } const cases[] = {
        {"/nul", "<a>", ""},  // cut at the zero byte
        {"/missing-page", "gone", "the server answered with HTTP status 404"},
        {"/failing", "<html>Internal Server Error</html>",
         "the server answered with HTTP status 500"},
        {"/moved", "arrived", ""},                              // redirects are followed
        {"/r2", "arrived", ""},                                 // five of them
        {"/r1", "", "Number of redirects hit maximum amount"},  // but not six
        {"/to-file", "", "Unsupported protocol"},
        {"/to-ftp", "", "Unsupported protocol"},
        {"/limit", std::string(1000, 'a'), ""},
        {"/large", "", "Failed writing received data to disk/application"},
    };
    // Each case uses a fresh object with the 1000-byte limit, so /limit at exactly the limit
    // passes and /large, one byte over, ends with a write error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Delivery answer = Get(server.Url(c.path), limits);
        EXPECT_EQ(answer.body, c.body);
        EXPECT_EQ(answer.error, c.error.empty() ? "" : kFailure + c.error + "\n");
    }
}

TEST_F(DefaultHttpRequestTest, FailedTransferReportsItsOwnResult)
{
    const Delivery refused =
        Get("http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/");
    EXPECT_EQ(refused.body, "");
    EXPECT_EQ(refused.error, kFailure + "Couldn't connect to server\n");
}

TEST_F(DefaultHttpRequestTest, GetVerifiesThePeersCertificate)
{
    SelfSignedTlsServer server;
    ASSERT_NE(server.Port(), 0);
    // The certificate is self-signed, so verification rejects it and no body is delivered.
    const Delivery answer = Get(server.Url("/"));
    EXPECT_EQ(answer.body, "");
    EXPECT_EQ(answer.error, kFailure + "SSL peer certificate or SSH remote key was not OK\n");
}

TEST_F(DefaultHttpRequestTest, StalledServerEndsAtTheLowSpeedLimit)
{
    // The server sends four bytes of the body and then stalls.
    FakeHttpServer server(R"({"/slow": {"body": "0123456789", "stall_after": 4}})");
    ASSERT_NE(server.Port(), 0);
    HttpGetLimits limits;  // a stall trips this at once
    limits.lowSpeedBytesPerSecond = 1000;
    limits.lowSpeedSeconds = 4;  // the first bytes arrive before it trips, also under load
    const Delivery answer = Get(server.Url("/slow"), limits);
    EXPECT_EQ(answer.body, "0123");  // what arrived
    EXPECT_EQ(answer.error, kFailure + "Timeout was reached\n");
}

TEST_F(DefaultHttpRequestTest, LocalFileDuringATransferLeavesItsBodyAlone)
{
    FakeHttpServer server(R"({"/slow": {"body": "remote-body", "stall_after": 6}})");
    ASSERT_NE(server.Port(), 0);
    HttpGetLimits limits;  // a stall trips this at once
    limits.lowSpeedBytesPerSecond = 1000;
    limits.lowSpeedSeconds = 4;  // the first bytes arrive before it trips, also under load
    auto request = Make(limits);
    request->AddRequest(server.Url("/slow"));
    request->ProcessQueue();
    ASSERT_TRUE(server.WaitForLog(R"("event": "stalled")"));
    std::this_thread::sleep_for(200ms);  // the first bytes reach the transfer's buffer

    // The file is answered inside AddRequest while the network transfer stays busy.
    request->AddRequest("file://" + dir_.Write("local.xml", "local"));
    ASSERT_EQ(Delivered(), 1u);
    EXPECT_EQ(At(0).body, "local");
    EXPECT_TRUE(request->IsBusy());

    ASSERT_TRUE(PumpUntil(*request, 2));
    // The stalled transfer still delivers the six bytes it received, separate from the file's
    // body.
    EXPECT_EQ(At(1).body, "remote");
    EXPECT_EQ(At(1).error, kFailure + "Timeout was reached\n");
}

TEST_F(DefaultHttpRequestTest, DestructionDuringADownloadIsPromptAndSilent)
{
    FakeHttpServer server(R"({"/slow": {"body": "0123456789", "stall_after": 4}})");
    ASSERT_NE(server.Port(), 0);
    auto request = Make();
    request->AddRequest(server.Url("/slow"));
    request->AddRequest(server.Url("/slow"));
    request->ProcessQueue();
    ASSERT_TRUE(server.WaitForLog(R"("event": "stalled")"));

    const auto start = std::chrono::steady_clock::now();
    // One transfer is stalled and one is queued; destroying the object returns quickly and calls
    // the callback for neither.
    request.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // a hang would last 30 s or more
    EXPECT_EQ(Delivered(), 0u);
}

TEST_F(DefaultHttpRequestTest, AddressesAddedFromAnotherThreadAreAllFetched)
{
    FakeHttpServer server(R"({"/doc": {"body": "doc"}})");
    ASSERT_NE(server.Port(), 0);
    auto request = Make();
    constexpr size_t kCount = 6;
    // Adds from this thread while the main thread pumps; all six must be fetched.
    std::thread adder([&] {
        for (size_t i = 0; i < kCount; ++i) {
            request->AddRequest(server.Url("/doc"));
            std::this_thread::sleep_for(10ms);
        }
    });
    const bool all = PumpUntil(*request, kCount);
    adder.join();
    ASSERT_TRUE(all);
    for (size_t i = 0; i < kCount; ++i) EXPECT_EQ(At(i).body, "doc");
}

TEST_F(DefaultHttpRequestTest, PostSendsTheBodyUpToItsFirstZeroByte)
{
    FakeHttpServer server(R"({"/collect": {"body": "ignored"}})");
    ASSERT_NE(server.Port(), 0);
    auto request = Make();
    // 18 bytes with a zero byte after "v=1&t=event"; only those first 11 bytes are sent.
    request->Post(server.Url("/collect"), std::string("v=1&t=event\0hidden", 18), 30);
    EXPECT_EQ(request->GetLastStatus(), kHttpSuccess);
    const auto posts = server.LogLines(R"("method": "POST")");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].find(R"("body": "v=1&t=event")"), std::string::npos) << posts[0];
    // The body is sent as form data.
    EXPECT_NE(posts[0].find("application/x-www-form-urlencoded"), std::string::npos) << posts[0];
}

TEST_F(DefaultHttpRequestTest, PostStatusOfFailures)
{
    // A peer that accepts connections (in the backlog) and never answers.
    const UniqueFd silent(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int silentPort = test::BindToLoopback(silent.Get());
    ASSERT_EQ(listen(silent.Get(), 4), 0);
    SelfSignedTlsServer tls(1);  // one connection, then it exits: a retry would be refused
    ASSERT_NE(tls.Port(), 0);

    struct Case {
        const char* name;
        std::string address;
        unsigned seconds;  // ample where the time-out is not the point: a loaded machine is slow
        int32_t status;
    } const cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/collect",
         30, kHttpUnreachable},
        {"time-out", "http://127.0.0.1:" + std::to_string(silentPort) + "/collect", 1,
         kHttpTimedOut},
        {"self-signed certificate, one attempt", tls.Url("/collect"), 30, kHttpOtherFailure},
    };
    // Each case posts once with a fresh object. The silent peer accepts into its backlog but never
    // answers, so the 1 s limit gives kHttpTimedOut, and the certificate failure maps to
    // kHttpOtherFailure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = Make();
        request->Post(c.address, "v=1", c.seconds);
        EXPECT_EQ(request->GetLastStatus(), c.status);
    }
    // Its exit shows the post reached it; a second attempt would have found the server gone.
    EXPECT_TRUE(tls.WaitForExit(30s)) << "the certificate's server saw no connection";
}

TEST_F(DefaultHttpRequestTest, RequestsGoThroughTheDiscoveredProxy)
{
    // The proxy serves these paths for any host named in the request, so the .invalid hosts are
    // reached only through it.
    FakeHttpServer proxy(R"({"/services/vexa_version/0": {"body": "via proxy"},
                             "/collect": {"body": "ok"}})",
                         {"--proxy"});
    ASSERT_NE(proxy.Port(), 0);
    const std::string proxyAddress = "http://127.0.0.1:" + std::to_string(proxy.Port()) + "/";
    struct Case {
        const char* name;
        const char* variable;  // set to the proxy address, or null
        std::string environmentFile;
    } const cases[] = {
        {"https_proxy variable", "https_proxy", ""},
        {"http_proxy variable", "http_proxy", ""},
        {"environment file", nullptr, "https_proxy=\"" + proxyAddress + "\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ScopedEnv> variable;
        // Only the named variable is set; the file case sets none and relies on the proxy line in
        // the environment file.
        if (c.variable) variable.emplace(c.variable, proxyAddress.c_str());
        environmentFile_ = c.environmentFile;
        const Delivery answer = Get("http://update.vexa.invalid/services/vexa_version/0");
        EXPECT_EQ(answer.body, "via proxy");
        EXPECT_EQ(answer.error, "");

        auto request = Make();
        request->Post("http://stats.vexa.invalid/collect", "v=1", 30);
        EXPECT_EQ(request->GetLastStatus(), kHttpSuccess);
    }
    const auto requests = proxy.LogLines(R"("event": "request")");
    // Two requests per case over three cases gives six, each marked proxied and each still naming
    // its original host.
    ASSERT_EQ(requests.size(), 6u);
    for (const std::string& line : requests) {
        EXPECT_NE(line.find(R"("proxied": true)"), std::string::npos) << line;
        EXPECT_NE(line.find(".vexa.invalid"), std::string::npos) << line;
    }
}

TEST_F(DefaultHttpRequestTest, ProxyPortThatIsNoNumber)
{
    FakeHttpServer proxy(R"({"/doc": {"body": "via proxy"}})", {"--proxy"});
    ASSERT_NE(proxy.Port(), 0);
    auto request = Make();
    {
        ScopedEnv bad("https_proxy", "http://proxy.vexa.invalid:abc/");
        request->Post("http://stats.vexa.invalid/collect", "v=1", 5);
        // Post reports the failed discovery as kHttpOtherFailure, while AddRequest lets
        // std::stoi's invalid_argument escape and queues nothing.
        EXPECT_EQ(request->GetLastStatus(), kHttpOtherFailure);
        try {
            request->AddRequest("http://update.vexa.invalid/doc");
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "stoi");
        }
        request->ProcessQueue();
        EXPECT_FALSE(request->IsBusy());  // nothing was queued
    }
    // Discovery failed, so the next request looks again.
    const std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
    // A proxy given as host and port, with no scheme, is accepted.
    ScopedEnv good("https_proxy", proxyAddress.c_str());
    request->AddRequest("http://update.vexa.invalid/doc");
    ASSERT_TRUE(PumpUntil(*request, 1));
    EXPECT_EQ(At(0).body, "via proxy");
}

TEST_F(DefaultHttpRequestTest, CertificateFailureThroughAProxyIsNotRetried)
{
    SelfSignedTlsServer tls;
    FakeHttpServer proxy("{}", {"--proxy"});
    ASSERT_NE(proxy.Port(), 0);
    ASSERT_NE(tls.Port(), 0);
    const std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
    ScopedEnv viaProxy("https_proxy", proxyAddress.c_str());
    // With no_proxy unset, loopback addresses also go through the proxy.
    ScopedEnv loopbackToo("no_proxy", nullptr);

    auto request = Make();
    request->Post(tls.Url("/collect"), "v=1", 30);
    EXPECT_EQ(request->GetLastStatus(), kHttpOtherFailure);
    // Exactly one CONNECT reached the proxy, so the certificate failure was not retried.
    EXPECT_EQ(proxy.LogLines(R"("event": "connect")").size(), 1u);
}

// A proxy on port 8888 of this machine once switched verification off; it must not. The fixed
// port is free in a private network.
TEST_F(DefaultHttpRequestTest, LocalProxyOnPort8888KeepsVerification)
{
    // The outer run hands over to a run inside a private network and returns.
    if (!test::InPrivateNetwork()) return test::RunInPrivateNetwork();

    SelfSignedTlsServer tls;
    FakeHttpServer proxy("{}", {"--proxy", "--port", "8888"});
    ASSERT_EQ(proxy.Port(), 8888);
    ASSERT_NE(tls.Port(), 0);
    ScopedEnv loopbackToo("no_proxy", nullptr);
    for (const char* host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        ScopedEnv viaProxy("https_proxy", (std::string(host) + ":8888").c_str());
        const Delivery answer = Get(tls.Url("/"));
        EXPECT_EQ(answer.error, kFailure + "SSL peer certificate or SSH remote key was not OK\n");

        auto request = Make();
        request->Post(tls.Url("/collect"), "v=1", 30);
        EXPECT_EQ(request->GetLastStatus(), kHttpOtherFailure);
    }
    // Two hosts, each with one Get and one Post, make four CONNECTs, and each of them failed
    // verification.
    EXPECT_EQ(proxy.LogLines(R"("event": "connect")").size(), 4u);
}
