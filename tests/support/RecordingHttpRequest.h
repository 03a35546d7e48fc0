#pragma once
// A stand-in for the web. While a ScopedHttpRequestFactory lives, every object made through
// g_httpRequestFactory is a RecordingHttpRequest: it records its calls in one log shared by all
// of them (thread-safe, so that sender threads may post), answers queued GETs from scripted
// answers and stores a scripted status for every Post. Nothing touches the network.
#include "services/IHttpRequest.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace test {

struct HttpCall {
    std::string method;  // "GET" (AddRequest) or "POST"
    std::string address;
    std::string body;      // POST only
    unsigned seconds = 0;  // POST only
};

// Shared by the objects of one factory; they keep it alive.
class HttpRecord {
public:
    std::vector<HttpCall> Calls() const
    {
        std::lock_guard<std::mutex> lock(lock_);
        return calls_;
    }
    int ObjectsMade() const
    {
        std::lock_guard<std::mutex> lock(lock_);
        return objectsMade_;
    }
    // The status every later Post stores (kHttpSuccess until set).
    void SetPostStatus(int32_t status)
    {
        std::lock_guard<std::mutex> lock(lock_);
        postStatus_ = status;
    }
    // One answer (body, error) for the next queued GET of any object, delivered by its next
    // ProcessQueue; answers are used in the order given.
    void AddAnswer(std::string body, std::string error = {})
    {
        std::lock_guard<std::mutex> lock(lock_);
        answers_.emplace_back(std::move(body), std::move(error));
    }

private:
    friend class RecordingHttpRequest;

    int32_t Record(HttpCall call)
    {
        std::lock_guard<std::mutex> lock(lock_);
        calls_.push_back(std::move(call));
        return postStatus_;
    }
    bool TakeAnswer(std::pair<std::string, std::string>& answer)
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (answers_.empty()) return false;
        answer = std::move(answers_.front());
        answers_.pop_front();
        return true;
    }
    void CountObject()
    {
        std::lock_guard<std::mutex> lock(lock_);
        ++objectsMade_;
    }

    mutable std::mutex lock_;
    std::vector<HttpCall> calls_;
    std::deque<std::pair<std::string, std::string>> answers_;
    int32_t postStatus_ = kHttpSuccess;
    int objectsMade_ = 0;
};

class RecordingHttpRequest final : public IHttpRequest {
public:
    explicit RecordingHttpRequest(std::shared_ptr<HttpRecord> record) : record_(std::move(record))
    {
        record_->CountObject();
    }

    void AddRequest(const std::string& address) override
    {
        record_->Record({"GET", address, {}, 0});
        std::lock_guard<std::mutex> lock(lock_);
        queued_.push_back(address);
    }
    void Post(const std::string& address, const std::string& body, unsigned seconds) override
    {
        lastStatus_ = record_->Record({"POST", address, body, seconds});
    }
    // Delivers one scripted answer for the first queued address, when there is one of each.
    void ProcessQueue() override
    {
        std::pair<std::string, std::string> answer;
        {
            std::lock_guard<std::mutex> lock(lock_);
            if (queued_.empty() || !record_->TakeAnswer(answer)) return;
            queued_.pop_front();
        }
        if (callback_) callback_(std::move(answer.first), std::move(answer.second));
    }
    bool IsBusy() const override
    {
        std::lock_guard<std::mutex> lock(lock_);
        return !queued_.empty();
    }
    void SetCompletionCallback(const CompletionCallback& callback) override
    {
        callback_ = callback;
    }
    int32_t GetLastStatus() const override { return lastStatus_; }

private:
    const std::shared_ptr<HttpRecord> record_;
    mutable std::mutex lock_;
    std::deque<std::string> queued_;
    CompletionCallback callback_;
    std::atomic<int32_t> lastStatus_{kHttpSuccess};
};

// Installs the recording objects as the factory for its lifetime, then puts back the previous
// factory. Objects made meanwhile may outlive it (they share its record).
class ScopedHttpRequestFactory {
public:
    ScopedHttpRequestFactory() : record_(std::make_shared<HttpRecord>())
    {
        {
            std::lock_guard<std::mutex> lock(CurrentLock());
            Current() = record_;
        }
        previous_ = g_httpRequestFactory.exchange(&Make);
    }
    ~ScopedHttpRequestFactory()
    {
        g_httpRequestFactory = previous_;
        std::lock_guard<std::mutex> lock(CurrentLock());
        Current().reset();
    }
    ScopedHttpRequestFactory(const ScopedHttpRequestFactory&) = delete;
    ScopedHttpRequestFactory& operator=(const ScopedHttpRequestFactory&) = delete;

    HttpRecord& Record() { return *record_; }

private:
    static std::shared_ptr<HttpRecord>& Current()
    {
        static std::shared_ptr<HttpRecord> current;
        return current;
    }
    static std::mutex& CurrentLock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::unique_ptr<IHttpRequest> Make()
    {
        std::lock_guard<std::mutex> lock(CurrentLock());
        auto record = Current() ? Current() : std::make_shared<HttpRecord>();
        return std::make_unique<RecordingHttpRequest>(std::move(record));
    }

    std::shared_ptr<HttpRecord> record_;
    HttpRequestFactory previous_ = nullptr;
};

}  // namespace test
