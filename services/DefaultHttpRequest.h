#pragma once
// IHttpRequest over libcurl: GETs run one at a time on a polling task of their own (std::async)
// and are delivered by ProcessQueue on the caller's thread; Post blocks its caller.
#include "services/IHttpRequest.h"
#include "services/ProxyDiscovery.h"

#include <atomic>
#include <deque>
#include <future>
#include <memory>
#include <mutex>

// curl_global_init, once per process; the program calls it first in main, before any thread
// starts. libcurl's global state is never cleaned up, so no transfer can outlive it.
bool HttpGlobalInit();

// The HttpStatus of a libcurl result code.
HttpStatus HttpStatusForCurlCode(int code);

// The default of g_httpRequestFactory.
std::unique_ptr<IHttpRequest> CreateDefaultHttpRequest();

// Limits of a GET: a stalled server must not keep the queue busy for ever, and no answer of the
// services comes near the size limit, which holds for a "file://" document too.
struct HttpGetLimits {
    long connectSeconds = 30;
    long lowSpeedBytesPerSecond = 1;
    long lowSpeedSeconds = 60;  // a transfer slower than the above for this long fails
    long maxRedirects = 5;
    size_t maxResponseBytes = 8u << 20;
};

class DefaultHttpRequest final : public IHttpRequest {
public:
    // The polling task looks at its running flag at least this often.
    static constexpr int kPollMilliseconds = 100;

    // environmentFile: where the system-wide proxy lines are looked up.
    explicit DefaultHttpRequest(std::string environmentFile = kSystemEnvironmentFile,
                                const HttpGetLimits& limits = HttpGetLimits());
    // Stops a transfer in flight without delivering it.
    ~DefaultHttpRequest() override;
    DefaultHttpRequest(const DefaultHttpRequest&) = delete;
    DefaultHttpRequest& operator=(const DefaultHttpRequest&) = delete;

    void AddRequest(const std::string& address) override;
    void Post(const std::string& address, const std::string& body, unsigned seconds) override;
    void ProcessQueue() override;
    bool IsBusy() const override { return busy_; }
    void SetCompletionCallback(const CompletionCallback& callback) override
    {
        callback_ = callback;
    }
    int32_t GetLastStatus() const override { return lastStatus_; }

private:
    struct Transfer;

    void DiscoverProxyOnce();
    void DeliverTransfer();
    void StartNextTransfer();

    std::atomic<bool> running_{true};
    const std::string environmentFile_;
    const HttpGetLimits limits_;
    ProxySetting proxy_;
    bool proxyDiscovered_ = false;
    // The transfer in flight and its polling task, which borrows it: the task's future is
    // waited for before the transfer is destroyed.
    std::unique_ptr<Transfer> transfer_;
    std::future<int> inFlight_;
    std::deque<std::string> queue_;
    CompletionCallback callback_;
    std::atomic<int32_t> lastStatus_{kHttpSuccess};
    std::atomic<bool> busy_{false};
    std::mutex lock_;
};
