#pragma once
// An IMessageLogger that records each message as "<level>:<text>" (UTF-8).
#include "ServerAPI/IMessageLogger.h"
#include "config/Utf8.h"

#include <string>
#include <vector>

struct RecordingLogger final : IMessageLogger {
    void Log(const std::wstring& text, int level) override
    {
        lines.push_back(std::to_string(level) + ":" + Utf8::FromWide(text));
    }
    // The lines so far joined by "|"; forgets them.
    std::string Take()
    {
        std::string joined;
        for (const std::string& line : lines) joined += (joined.empty() ? "" : "|") + line;
        lines.clear();
        return joined;
    }
    std::vector<std::string> lines;
};
