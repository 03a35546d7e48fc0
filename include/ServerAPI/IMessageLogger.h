#pragma once
#include <string>

// The levels of IMessageLogger::Log, of IServerListener::OnMessage and of
// IConnectionStatusListener::OnStatusMessage; a console line keeps its level as colour index.
namespace MessageLevel {
enum : int {
    kPlain = 0,
    kProgress = 1,
    kWarning = 2,
    kError = 3,
    kHint = 4,
    kCaptureFinished = 5,
    kRecording = 6,
};
}  // namespace MessageLevel

// A message sink; level is a MessageLevel.
class IMessageLogger {
public:
    virtual void Log(const std::wstring& text, int level) = 0;

protected:
    ~IMessageLogger() = default;
};
