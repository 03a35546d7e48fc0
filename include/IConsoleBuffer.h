#pragma once
// The console's line store, read by the Lua global "savelog" through the registry entry
// "CONSOLELOG". Line 0 is the oldest line held, LineCount() - 1 the newest.
#include <cstdint>

namespace UI {

class IConsoleBuffer {
public:
    virtual uint32_t LineCount() const = 0;  // at most the buffer's capacity
    virtual const wchar_t* LineText(uint32_t index) const = 0;
    virtual uint64_t LineTimestamp(uint32_t index) const = 0;   // ms since the epoch, when added
    virtual uint32_t LineColorIndex(uint32_t index) const = 0;  // the message level, 0 to 6
    virtual ~IConsoleBuffer() = default;
};

}  // namespace UI
