#pragma once
#include <string>

// A message sink. Levels: 0 plain, 1 progress, 2 warning, 3 error, 4 hint,
// 5 capture finished, 6 recording.
class IMessageLogger {
public:
    virtual void Log(const std::wstring& text, int level) = 0;

protected:
    ~IMessageLogger() = default;
};
