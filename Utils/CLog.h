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

    int64_t GetStartTime() const { return m_startTime; }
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

    Buffer m_buffers[2];
    std::atomic<int> m_current{0};
    std::atomic<bool> m_draining{false};
    CEvent m_wake{false, false};
    CCriticalSection m_lock;  // guards everything below up to the generation
    int m_file = -1;          // -1: no file open
    std::string m_folder;
    uint64_t m_sizeLimitMB = 10;
    uint64_t m_written = 0;
    std::string m_fileName;
    std::atomic<uint64_t> m_generation{1};
    std::atomic<bool> m_stopping{false};
    const int64_t m_startTime;
};
