#pragma once
#include <string>
#include <vector>

#include "Utils/IConsoleLogger.h"

// Records every warning it receives, tagged with its own name, into a shared list.
class RecordingConsoleLogger : public IConsoleLogger {
public:
    RecordingConsoleLogger(std::string name, std::vector<std::string>& record) : m_name(std::move(name)), m_record(record) {}

    void Log(const char* category, const char* level, const char* function, const char* file, int line,
             const std::string& text) override
    {
        m_record.push_back(m_name + "|" + category + "|" + level + "|" + function + "|" + file + "|" +
                           std::to_string(line) + "|" + text);
    }

private:
    std::string m_name;
    std::vector<std::string>& m_record;
};
