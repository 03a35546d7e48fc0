#pragma once
#include <string>

// Observer of a connection scheme's state (ask the handler for it) and status messages.
class IConnectionStatusListener {
public:
    virtual ~IConnectionStatusListener() = default;
    virtual void OnConnectionStateChanged() {}
    // code is an IMessageLogger level; failures come with 3.
    virtual void OnStatusMessage(const std::wstring& /*text*/, int /*code*/) {}
};
