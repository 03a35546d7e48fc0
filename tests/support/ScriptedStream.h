#pragma once
// An in-process stand-in for adb children: installs itself as CreateAsyncStream, logs the
// argument vector of every start and answers each with a scripted reply. Time limits of the
// adb queue are driven by the frame times given to its pump, so tests jump past them without
// sleeping.
#include "android/IAsyncStream.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace test {

struct ScriptedReply {
    std::string output;
    int exitCode = 0;
    bool hangs = false;  // the child never ends by itself
    int startResult = Android::IAsyncStream::kStarted;
};

class ScriptedAdb {
public:
    ScriptedAdb() : previous_(CreateAsyncStream)
    {
        active_ = this;
        CreateAsyncStream = &Create;
    }
    ~ScriptedAdb()
    {
        CreateAsyncStream = previous_;
        active_ = nullptr;
    }
    ScriptedAdb(const ScriptedAdb&) = delete;
    ScriptedAdb& operator=(const ScriptedAdb&) = delete;

    // Replies queued here are used first, in order; then `respond` decides.
    std::deque<ScriptedReply> next;
    std::function<ScriptedReply(const std::vector<std::string>& args)> respond;
    std::vector<std::vector<std::string>> calls;  // full argv, the adb path first
    int kills = 0;

    // The arguments of call i without the adb path, joined by blanks (for readable asserts).
    std::string Args(size_t i) const
    {
        std::string joined;
        for (size_t k = 1; k < calls.at(i).size(); ++k)
            joined += (k > 1 ? " " : "") + calls.at(i)[k];
        return joined;
    }

private:
    class Stream;
    static std::unique_ptr<Android::IAsyncStream> Create();

    ScriptedReply Answer(const std::vector<std::string>& argv)
    {
        calls.push_back(argv);
        if (!next.empty()) {
            ScriptedReply reply = next.front();
            next.pop_front();
            return reply;
        }
        std::vector<std::string> args(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
        return respond ? respond(args) : ScriptedReply{};
    }

    std::unique_ptr<Android::IAsyncStream> (*previous_)();
    static inline ScriptedAdb* active_ = nullptr;
};

class ScriptedAdb::Stream final : public Android::IAsyncStream {
public:
    int Start(const std::vector<std::string>& argv,
              const std::map<std::string, std::string>&) override
    {
        reply_ = active_->Answer(argv);
        if (reply_.startResult != kStarted) return reply_.startResult;
        pending_ = reply_.output;
        started_ = true;
        return kStarted;
    }
    int Read(std::vector<char>& output) override
    {
        if (!open_) return -1;
        if (!pending_.empty()) {
            size_t n = std::min(pending_.size(), kReadChunkBytes);
            output.insert(output.end(), pending_.begin(), pending_.begin() + static_cast<long>(n));
            pending_.erase(0, n);
            output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
            return static_cast<int>(n);
        }
        if (IsRunning(false)) return -1;
        open_ = false;
        return -1;
    }
    int Write(std::vector<char>& input) override
    {
        int n = static_cast<int>(input.size());
        input.clear();
        return n;
    }
    int GetExitCode() override
    {
        if (killed_) return -1;
        return started_ && !IsRunning(false) ? reply_.exitCode : kStillActive;
    }
    bool IsOpen() override { return open_ || IsRunning(false); }
    bool IsRunning(bool) override { return started_ && reply_.hangs && !killed_; }
    int GetPid() override { return started_ ? 4242 : -1; }
    void Kill() override
    {
        if (!IsRunning(false)) return;
        killed_ = true;
        ++active_->kills;
    }

private:
    ScriptedReply reply_;
    std::string pending_;
    bool started_ = false;
    bool open_ = true;
    bool killed_ = false;
};

inline std::unique_ptr<Android::IAsyncStream> ScriptedAdb::Create()
{
    return std::make_unique<Stream>();
}

}  // namespace test
