#pragma once
#include "Utils/IConsoleLogger.h"

#include <string>
#include <vector>

// Records every warning it receives, tagged with its own name, into a shared list.
class RecordingConsoleLogger : public IConsoleLogger {
public:
    RecordingConsoleLogger(std::string name, std::vector<std::string>& record)
        : name_(std::move(name)),
          record_(record)
    {
    }

    void Log(const char* category, const char* level, const char* function, const char* file,
             int line, const std::string& text) override
    {
        record_.push_back(name_ + "|" + category + "|" + level + "|" + function + "|" + file + "|" +
                          std::to_string(line) + "|" + text);
    }

private:
    std::string name_;
    std::vector<std::string>& record_;
};
