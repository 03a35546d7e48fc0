#pragma once
#include "ServerAPI/IMessageLogger.h"

#include <string>

// "[%H:%M:%S] " of the local time when time stamps are on, else (or without a clock) "".
std::string TimeStampPrefix();

// The console's message sink: script output, Lua error reports and, with -P, the device
// manager's messages, all on standard error.
class ConsoleLoggerAdapter final : public IMessageLogger {
public:
    void Log(const std::wstring& text, int level) override;
};
