#pragma once
#include "Utils/CCriticalSection.h"
#include "Utils/CLogInterface.h"
#include "Utils/CThreadObject.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// The file logger: producers on any thread reserve slots of the current buffer without a lock;
// the thread "Logger" writes them as tab-separated lines into size-limited files of the log
// folder and keeps the folder's switch file "disabled.lgs" up to date.
class CLog final : public CLogInterface, public CThreadObject {
public:
    static constexpr int kSlotsPerBuffer = 1000;

    CLog();  // the owner starts the writer thread with Start()
    ~CLog() override;

    CLogInterface& SetFolder(const std::string& folder) override;
    CLogInterface& SetSizeLimitMB(uint64_t megabytes) override;
    LogEntry* ReserveEntry(uint64_t* siteGeneration) override;
    bool GetSourceState(const char* component, const char* kind, const char* function,
                        const char* file) override;

    int64_t GetStartTime() const { return startTime_; }
    // Writes what both buffers hold on the calling thread, waiting only briefly for entries
    // that are still being filled: the crash handler's flush.
    void FlushOnCrash();

private:
    struct Buffer {
        std::unique_ptr<LogEntry[]> slots{new LogEntry[kSlotsPerBuffer]};
        std::atomic<int> reserved{0};  // slots [0, reserved) are claimed
        std::atomic<int> inFlight{0};  // producers between choosing this buffer and claiming
    };

    void Run() override;
    void Stop();
    void Drain(int maxYieldsPerEntry);
    bool IsDisabled(const LogEntry& entry);
    std::string FormatLine(const LogEntry& entry) const;
    bool WriteLine(std::string text);
    bool OpenNewFile();
    void CloseFile();
    void ReadSwitchFile();
    void WriteSwitchFile();
    void ReadSwitchFileLocked();  // takes the folder lock around ReadSwitchFile

    Buffer buffers_[2];
    std::atomic<int> current_{0};
    std::atomic<bool> draining_{false};
    CEvent wake_{false, false};
    CCriticalSection lock_;  // guards everything below up to the generation
    int file_ = -1;          // -1: no file open
    std::string folder_;
    uint64_t sizeLimitMB_ = 10;
    uint64_t written_ = 0;
    std::string fileName_;
    int switchFileError_ = 0;  // errno of the last switch-file write, 0 after a success
    std::atomic<uint64_t> generation_{1};
    std::atomic<bool> stopping_{false};
    const int64_t startTime_;
};
