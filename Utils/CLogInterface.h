#pragma once
// The file logger's interface, the do-nothing logger and the process-wide access to the logger.
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>

// One slot of the logger's buffers. A producer fills every field and sets line (1 or more)
// last: that store publishes the entry to the writer thread.
struct LogEntry {
    std::string file;
    std::atomic<int> line{0};
    std::string function;
    std::string kind;
    std::string component;
    uint64_t thread = 0;
    int64_t time = 0;  // nanoseconds on the system clock
    std::string message;
    uint64_t* siteGeneration = nullptr;  // receives the logger's generation when dropped
};

class CLogInterface {
public:
    enum ESkip : uint32_t { Listed = 0, Marked = 1, Disabled = 2 };
    using SourceTable = std::unordered_map<std::string, ESkip>;

    virtual CLogInterface& SetFolder(const std::string& folder) = 0;
    virtual CLogInterface& SetSizeLimitMB(uint64_t megabytes) = 0;
    // A free slot, or null: the site is disabled (its generation word equals the logger's) or
    // the current buffer is full.
    virtual LogEntry* ReserveEntry(uint64_t* siteGeneration) = 0;
    // True only when none of the four names is marked or disabled; adds unknown names.
    virtual bool GetSourceState(const char* component, const char* kind, const char* function,
                                const char* file) = 0;

    static CLogInterface& GetInstance();

protected:
    ~CLogInterface() = default;

    // In the order of the switch file's sections.
    SourceTable kinds_;
    SourceTable files_;
    SourceTable functions_;
    SourceTable components_;
};

// The logger of a process without the singleton registry.
class CDummyLog final : public CLogInterface {
public:
    CLogInterface& SetFolder(const std::string&) override { return *this; }
    CLogInterface& SetSizeLimitMB(uint64_t) override { return *this; }
    LogEntry* ReserveEntry(uint64_t*) override { return nullptr; }
    bool GetSourceState(const char*, const char*, const char*, const char*) override
    {
        return false;
    }
};

// Creates the logger once per process (the registry's "4CLog", else a CDummyLog) and points it
// at <per-user data folder>/Logs/<name>/ with the given size limit.
void ConfigureLog(const std::string& name, uint64_t sizeLimitMB);
