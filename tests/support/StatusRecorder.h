#pragma once
// Records what a connection scheme tells its status listeners, in order, as readable events:
// "state 2" (the state read back from the handler at the notice) or "status 3 <text>".
#include "ServerAPI/ISchemeHandler.h"
#include "config/Utf8.h"

#include <functional>
#include <string>
#include <vector>

class StatusRecorder : public IConnectionStatusListener {
public:
    explicit StatusRecorder(ISchemeHandler* handler = nullptr) : handler_(handler) {}

    // For listeners of something that is not an ISchemeHandler (a transport).
    std::function<int()> readState;
    std::function<void()> onNotice;  // runs after each recorded event

    void OnConnectionStateChanged() override
    {
        const int state = readState ? readState() : handler_ ? int(handler_->GetState()) : -1;
        events.push_back("state " + std::to_string(state));
        if (onNotice) onNotice();
    }
    void OnStatusMessage(const std::wstring& text, int code) override
    {
        events.push_back("status " + std::to_string(code) + " " + Utf8::FromWide(text));
        if (onNotice) onNotice();
    }

    std::vector<std::string> events;

private:
    ISchemeHandler* handler_;
};
