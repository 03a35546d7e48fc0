#pragma once
// The commands a console remembers, oldest first. The owner deletes the concrete object,
// never through this interface.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace UI {

class IConsoleHistory {
public:
    virtual void Add(const std::wstring& command) = 0;
    virtual int32_t GetCount() = 0;
    // 0 is the oldest entry.
    virtual const std::wstring& Get(int32_t index) = 0;

protected:
    ~IConsoleHistory() = default;
};

// At most `maximum` entries; adding one more drops the oldest.
class ConsoleHistoryDefault final : public IConsoleHistory {
public:
    explicit ConsoleHistoryDefault(size_t maximum) : maximum_(maximum) {}

    void Add(const std::wstring& command) override;
    int32_t GetCount() override { return int32_t(entries_.size()); }
    const std::wstring& Get(int32_t index) override { return entries_[size_t(index)]; }

private:
    size_t maximum_;
    std::deque<std::wstring> entries_;
};

}  // namespace UI
