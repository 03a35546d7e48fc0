/*
 * Keeps text in a ring of fixed-width, zero-terminated slots. AddText writes characters at the
 * write slot and column, and NextLine moves on to the next slot; once the count reaches the
 * capacity, that slot holds the oldest line, which new text overwrites. Readers map a line index,
 * oldest first, to its slot. ConsolePrinter gathers streamed text and passes it to AddText once,
 * when it is destroyed.
 */
#include "ui/ConsoleBuffer.h"

#include "config/Utf8.h"

#include <algorithm>
#include <chrono>

namespace UI {
namespace {

uint64_t NowMilliseconds()
{
    using namespace std::chrono;
    // Wall-clock time rather than a steady clock, so the stamps follow changes of the system time.
    return uint64_t(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

ConsoleBuffer::ConsoleBuffer(uint32_t width, uint32_t capacity)
    : width_(std::max(width, 1u)),  // a line of no characters would never take one
      capacity_(std::max(capacity, 1u)),
      text_(size_t(capacity_) * (width_ + 1), L'\0'),
      times_(capacity_, 0),
      colors_(capacity_, 0)
{
}

const wchar_t* ConsoleBuffer::LineText(uint32_t index) const
{
    return &text_[size_t(Slot(index)) * (width_ + 1)];
}

void ConsoleBuffer::AddText(uint32_t colorIndex, const std::wstring& text)
{
    // Taken once for the whole entry rather than once per line.
    const uint64_t time = NowMilliseconds();
    // The listener gets the whole text, including anything after a NUL, before any wrapping.
    if (listener_) listener_->OnTextAdded(colorIndex, text);
    for (size_t i = 0; i < text.size() && text[i] != L'\0';) {
        const wchar_t c = text[i];
        if (c == L'\n') {
            text_[size_t(writeSlot_) * (width_ + 1) + column_] = L'\0';
            NextLine();
            ++i;
            continue;
        }
        times_[writeSlot_] = time;
        colors_[writeSlot_] = colorIndex;
        if (column_ >= width_) {  // wrap: the same character starts the next line
            text_[size_t(writeSlot_) * (width_ + 1) + column_] = L'\0';
            NextLine();
            continue;
        }
        text_[size_t(writeSlot_) * (width_ + 1) + column_++] = c;
        ++i;
    }
    EndLine(time, colorIndex);
}

void ConsoleBuffer::EndLine(uint64_t time, uint32_t colorIndex)
{
    text_[size_t(writeSlot_) * (width_ + 1) + column_] = L'\0';
    times_[writeSlot_] = time;
    colors_[writeSlot_] = colorIndex;
    NextLine();
}

void ConsoleBuffer::NextLine()
{
    column_ = 0;
    // Once the ring is full, the count stays at the capacity and the new write slot is the oldest
    // line.
    writeSlot_ = (writeSlot_ + 1) % capacity_;
    lineCount_ = std::min(capacity_, lineCount_ + 1);
}

ConsolePrinter::~ConsolePrinter()
{
    if (!buffer_) return;
    const std::wstring text = stream_.str();
    if (!text.empty()) buffer_->AddText(colorIndex_, text);
}

ConsolePrinter& ConsolePrinter::operator<<(const char* text)
{
    // Goes through the wide overload, so a null narrow pointer prints the same marker.
    if (!text) return *this << L"<null>";
    stream_ << Utf8::ToWide(text);
    return *this;
}

ConsolePrinter& ConsolePrinter::operator<<(const unsigned char* text)
{
    return *this << reinterpret_cast<const char*>(text);
}

ConsolePrinter& ConsolePrinter::operator<<(const wchar_t* text)
{
    stream_ << (text ? text : L"<null>");
    return *this;
}

ConsolePrinter& ConsolePrinter::operator<<(const std::string& text)
{
    stream_ << Utf8::ToWide(text);
    return *this;
}

}  // namespace UI
