/*
 * Formats each message as one line on standard error, with an optional clock prefix and, for
 * errors, a blank line and "ERROR: " in front.
 */
#include "console/ConsoleLoggerAdapter.h"

#include "config/TerminalText.h"
#include "console/ConsoleOptions.h"

#include <cstdio>
#include <ctime>

std::string TimeStampPrefix()
{
    if (!g_consoleOptions.timestamps) return {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // A failed clock read or conversion gives no prefix rather than a wrong time.
    if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local)) return {};
    char text[32];
    const size_t n = std::strftime(text, sizeof text, "[%H:%M:%S] ", &local);
    return std::string(text, n);
}

void ConsoleLoggerAdapter::Log(const std::wstring& text, int level)
{
    std::string line;
    if (level == MessageLevel::kError)
        line = "\n" + TimeStampPrefix() + "ERROR: ";
    else
        line = TimeStampPrefix();
    // Scripts print what the server sends (its messages, metric names, paths): shown, never
    // obeyed by the terminal.
    line += EscapeLinesToUtf8(text);
    line += '\n';
    // The whole line is built first and handed to stderr in a single call.
    std::fwrite(line.data(), 1, line.size(), stderr);
}
