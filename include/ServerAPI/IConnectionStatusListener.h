#pragma once
#include "ServerAPI/IMessageLogger.h"

#include <string>

// Observer of a connection scheme's state (ask the handler for it) and status messages.
class IConnectionStatusListener {
public:
    virtual ~IConnectionStatusListener() = default;
    virtual void OnConnectionStateChanged() {}
    // code is a MessageLevel; failures come with MessageLevel::kError.
    virtual void OnStatusMessage(const std::wstring& /*text*/, int /*code*/) {}
};
