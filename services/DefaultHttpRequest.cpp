#include "services/DefaultHttpRequest.h"

#include "Utils/StringUtils.h"
#include "Utils/UniqueFd.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

std::atomic<HttpRequestFactory> g_httpRequestFactory{&CreateDefaultHttpRequest};

namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

const std::string kFileScheme = "file://";

struct ResponseBuffer {
    std::string bytes;
    size_t limit = 0;
};

size_t AppendToBuffer(char* data, size_t size, size_t count, void* response)
{
    auto& buffer = *static_cast<ResponseBuffer*>(response);
    const size_t bytes = size * count;
    // Returning less than offered fails the transfer (CURLE_WRITE_ERROR).
    if (bytes > buffer.limit - buffer.bytes.size()) return 0;
    buffer.bytes.append(data, bytes);
    return bytes;
}

size_t DiscardOutput(char*, size_t size, size_t count, void*)
{
    return size * count;
}

void SetCommonOptions(CURL* easy, const ProxySetting& proxy)
{
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // several threads use libcurl
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (proxy.host.empty() && proxy.port == 0) return;
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.host.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPORT, long(proxy.port));
}

bool TlsSupported()
{
    return (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_SSL);
}

const std::string kRequestFailed = "HTTP request to web service failed: ";

struct LocalFile {
    std::string content;
    std::string error;  // empty when read, and when the file could not be opened at all
};

// A local document, read whole up to the limit of a fetched one. It is opened without waiting and
// taken only when it is a regular file: a FIFO or a device would block the caller, and the
// lock it holds, until someone else writes, or never end.
LocalFile ReadLocalFile(const std::string& path, size_t limit)
{
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) return {};
    struct stat info;
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {"", "Failed to read " + path + ": not a regular file\n"};
    std::string content;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(file.Get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {"", "Failed to read " + path + ": " + std::strerror(errno) + "\n"};
        if (got == 0) return {std::move(content), ""};
        if (size_t(got) > limit - content.size())
            return {"", "Failed to read " + path + ": larger than " + std::to_string(limit) +
                            " bytes\n"};
        content.append(chunk, size_t(got));
    }
}

// The HTTP status a finished transfer ended with; 0 for another protocol or no answer.
long HttpResponseStatus(CURL* easy)
{
    const char* scheme = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_SCHEME, &scheme) != CURLE_OK || !scheme) return 0;
    const std::string lower = OS_UTILS::ToLowerCopy(scheme);
    if (lower != "http" && lower != "https") return 0;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// A transfer's failure as the completion callback reports it; empty for a success.
std::string TransferError(int code, long status)
{
    if (code != CURLE_OK) return kRequestFailed + curl_easy_strerror(CURLcode(code)) + "\n";
    // The page of an error status is no document: the status says more than the page would.
    if (status != 0 && (status < 200 || status > 299))
        return kRequestFailed + "the server answered with HTTP status " + std::to_string(status) +
               "\n";
    return "";
}

// Runs the transfer until it ends or running is cleared; the transfer's own result code.
int PollTransfers(CURLM* multi, const std::atomic<bool>& running)
{
    int active = 1;
    while (running && active > 0) {
        if (curl_multi_perform(multi, &active) != CURLM_OK) break;
        if (active > 0)
            curl_multi_poll(multi, nullptr, 0, DefaultHttpRequest::kPollMilliseconds, nullptr);
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE) return message->data.result;
    }
    return CURLE_FAILED_INIT;  // stopped, or the multi interface failed, before the end
}

}  // namespace

struct DefaultHttpRequest::Transfer {
    MultiHandle multi{curl_multi_init()};
    EasyHandle easy{curl_easy_init()};
    ResponseBuffer response;
    bool added = false;

    ~Transfer()
    {
        if (added) curl_multi_remove_handle(multi.get(), easy.get());
    }
};

bool HttpGlobalInit()
{
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialised;
}

HttpStatus HttpStatusForCurlCode(int code)
{
    switch (code) {
    case CURLE_OK:
        return kHttpSuccess;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return kHttpProxyUnresolved;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_QUOTE_ERROR:
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_WRITE_ERROR:
    case CURLE_UPLOAD_FAILED:
    case CURLE_READ_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_NO_CONNECTION_AVAILABLE:
        return kHttpUnreachable;
    case CURLE_OPERATION_TIMEDOUT:
        return kHttpTimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return kHttpTlsFailure;
    default:  // among them a peer certificate that failed verification
        return kHttpOtherFailure;
    }
}

std::unique_ptr<IHttpRequest> CreateDefaultHttpRequest()
{
    return std::make_unique<DefaultHttpRequest>();
}

DefaultHttpRequest::DefaultHttpRequest(std::string environmentFile, const HttpGetLimits& limits)
    : environmentFile_(std::move(environmentFile)),
      limits_(limits)
{
    HttpGlobalInit();
}

DefaultHttpRequest::~DefaultHttpRequest()
{
    running_ = false;
    if (!inFlight_.valid()) return;
    curl_multi_wakeup(transfer_->multi.get());  // ends the task's wait at once
    inFlight_.wait();
}

void DefaultHttpRequest::DiscoverProxyOnce()
{
    if (proxyDiscovered_) return;
    proxy_ = DiscoverProxy(environmentFile_);
    proxyDiscovered_ = true;
}

void DefaultHttpRequest::AddRequest(const std::string& address)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (address.rfind(kFileScheme, 0) == 0) {
        LocalFile file =
            ReadLocalFile(address.substr(kFileScheme.size()), limits_.maxResponseBytes);
        if (callback_) callback_(std::move(file.content), std::move(file.error));
        return;
    }
    DiscoverProxyOnce();
    queue_.push_back(address);
}

void DefaultHttpRequest::Post(const std::string& address, const std::string& body, unsigned seconds)
{
    std::lock_guard<std::mutex> lock(lock_);
    try {
        DiscoverProxyOnce();
    } catch (const std::exception&) {  // a proxy port that is not a number
        lastStatus_ = kHttpOtherFailure;
        return;
    }
    EasyHandle easy(curl_easy_init());
    if (!easy) return;
    SetCommonOptions(easy.get(), proxy_);
    curl_easy_setopt(easy.get(), CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, DiscardOutput);
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, long(seconds) * 1000);
    // The time-out bounds the whole post: a name lookup still running then is not waited for.
    curl_easy_setopt(easy.get(), CURLOPT_QUICK_EXIT, 1L);
    // A certificate that fails verification is a failure, never a reason to try without.
    lastStatus_ = HttpStatusForCurlCode(curl_easy_perform(easy.get()));
}

void DefaultHttpRequest::ProcessQueue()
{
    std::lock_guard<std::mutex> lock(lock_);
    if (inFlight_.valid()) {
        if (inFlight_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        DeliverTransfer();
    }
    if (!queue_.empty()) StartNextTransfer();
}

void DefaultHttpRequest::DeliverTransfer()
{
    const int code = inFlight_.get();
    std::string error = TransferError(code, HttpResponseStatus(transfer_->easy.get()));
    std::string body = transfer_->response.bytes.c_str();  // up to the first zero byte
    transfer_.reset();
    busy_ = false;
    if (callback_) callback_(std::move(body), std::move(error));
}

void DefaultHttpRequest::StartNextTransfer()
{
    auto transfer = std::make_unique<Transfer>();
    if (!transfer->multi || !transfer->easy) return;
    std::string address = std::move(queue_.front());
    queue_.pop_front();
    if (OS_UTILS::Contains(address, "https://") && !TlsSupported()) return;

    CURL* easy = transfer->easy.get();
    SetCommonOptions(easy, proxy_);
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, limits_.maxRedirects);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, AppendToBuffer);
    transfer->response.limit = limits_.maxResponseBytes;
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer->response);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, limits_.connectSeconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits_.lowSpeedBytesPerSecond);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limits_.lowSpeedSeconds);
    // Destruction must not wait for a name lookup in progress.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    if (curl_multi_add_handle(transfer->multi.get(), easy) != CURLM_OK) return;
    transfer->added = true;

    try {
        inFlight_ = std::async(std::launch::async, PollTransfers, transfer->multi.get(),
                               std::cref(running_));
    } catch (const std::system_error&) {  // no thread to be had now: the next call tries again
        queue_.push_front(std::move(address));
        return;
    }
    transfer_ = std::move(transfer);
    busy_ = true;
}
