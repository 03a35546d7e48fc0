#pragma once
// The desktop program's only door to the web: a queue of addresses fetched one after another
// in the background, each answered through one completion callback, and a blocking form POST
// whose outcome is kept as an HttpStatus.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The outcome of a POST.
enum HttpStatus : int32_t {
    kHttpSuccess = 0,
    kHttpProxyUnresolved = 1,
    kHttpUnreachable = 2,  // host unresolved or unreachable, or the transfer failed
    kHttpTimedOut = 3,
    kHttpTlsFailure = 4,
    kHttpOtherFailure = 5,
};

class IHttpRequest {
public:
    // (response body up to its first zero byte, error text: empty on success)
    using CompletionCallback = std::function<void(std::string body, std::string error)>;

    virtual ~IHttpRequest() = default;

    // A "file://" address is read at once and answered before the call returns (a file that is
    // no regular file, or too large, is answered with an error text); any other is queued. May
    // throw std::invalid_argument or std::out_of_range ("stoi") when the proxy setting holds a port
    // that is not a number; nothing is queued then.
    virtual void AddRequest(const std::string& address) = 0;
    // Sends body (up to its first zero byte) as form data and waits at most seconds; the
    // outcome is read with GetLastStatus. Never throws for a network failure.
    virtual void Post(const std::string& address, const std::string& body, unsigned seconds) = 0;
    // Never blocks: delivers a finished transfer, then starts the next queued address.
    virtual void ProcessQueue() = 0;
    // From the start of a transfer until ProcessQueue has delivered it.
    virtual bool IsBusy() const = 0;
    // Set once, before the first request; the callback runs with the object's lock held, so it
    // must not call AddRequest, Post or ProcessQueue of the same object.
    virtual void SetCompletionCallback(const CompletionCallback& callback) = 0;
    virtual int32_t GetLastStatus() const = 0;
};

// Every request object is made through this process-wide pointer, which holds
// CreateDefaultHttpRequest. A test double replaces it before the code under test makes its
// objects and puts the previous value back afterwards.
using HttpRequestFactory = std::unique_ptr<IHttpRequest> (*)();
extern std::atomic<HttpRequestFactory> g_httpRequestFactory;

inline std::unique_ptr<IHttpRequest> MakeHttpRequest()
{
    return g_httpRequestFactory.load()();
}
