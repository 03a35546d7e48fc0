#pragma once
// The console's scrollback: a fixed ring of fixed-width lines, each with a colour index and
// the time it was written. Text is split at line breaks and wraps at exactly the width; once
// full, the oldest line is overwritten. ConsolePrinter collects streamed text and adds it as
// one entry when it goes.
#include "IConsoleBuffer.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace UI {

// Told of every text before the buffer stores it.
class IConsoleBufferListener {
public:
    virtual void OnTextAdded(uint32_t colorIndex, const std::wstring& text) = 0;

protected:
    ~IConsoleBufferListener() = default;
};

class ConsoleBuffer : public IConsoleBuffer {
public:
    // Both at least 1. The ring starts with one empty line.
    ConsoleBuffer(uint32_t width, uint32_t capacity);

    // Not owned; null for none.
    void SetListener(IConsoleBufferListener* listener) { listener_ = listener; }
    // Up to the text's end or its first NUL; every call ends its last line, so a text of
    // three letters adds one line, the same text and a newline two, an empty text one.
    void AddText(uint32_t colorIndex, const std::wstring& text);

    // Indexes are not checked against the count (any index reads some slot).
    uint32_t LineCount() const override { return lineCount_; }
    const wchar_t* LineText(uint32_t index) const override;
    uint64_t LineTimestamp(uint32_t index) const override { return times_[Slot(index)]; }
    uint32_t LineColorIndex(uint32_t index) const override { return colors_[Slot(index)]; }

    uint32_t GetWidth() const { return width_; }
    uint32_t GetCapacity() const { return capacity_; }

private:
    uint32_t Slot(uint32_t line) const
    {
        return uint32_t((uint64_t(capacity_) + writeSlot_ + line - lineCount_) % capacity_);
    }
    void EndLine(uint64_t time, uint32_t colorIndex);
    void NextLine();

    IConsoleBufferListener* listener_ = nullptr;
    uint32_t width_;
    uint32_t capacity_;
    std::vector<wchar_t> text_;  // capacity x (width + 1), each slot zero-terminated
    std::vector<uint64_t> times_;
    std::vector<uint32_t> colors_;
    uint32_t column_ = 0;
    uint32_t writeSlot_ = 0;
    uint32_t lineCount_ = 1;
};

// A temporary that collects text and adds it to the buffer as one entry when destroyed
// (nothing without a buffer or without text). Narrow text is UTF-8.
class ConsolePrinter {
public:
    ConsolePrinter(uint32_t colorIndex, ConsoleBuffer* buffer)
        : colorIndex_(colorIndex),
          buffer_(buffer)
    {
    }
    ~ConsolePrinter();
    ConsolePrinter(const ConsolePrinter&) = delete;
    ConsolePrinter& operator=(const ConsolePrinter&) = delete;

    // "<null>" for a null pointer.
    ConsolePrinter& operator<<(const char* text);
    ConsolePrinter& operator<<(const unsigned char* text);
    ConsolePrinter& operator<<(const wchar_t* text);
    ConsolePrinter& operator<<(const std::string& text);
    // Everything else as the wide stream formats it.
    template <class T> ConsolePrinter& operator<<(const T& value)
    {
        stream_ << value;
        return *this;
    }

private:
    uint32_t colorIndex_;
    ConsoleBuffer* buffer_;
    std::wostringstream stream_;
};

}  // namespace UI
