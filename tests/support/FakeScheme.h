#pragma once
// A connection scheme that reports state changes at once, as the real handlers do: Connect
// goes to state 2, Disconnect to state 1, SetState to any state, Say sends a status message
// (code 3). With a call log, every operation is appended to it as "<name> <operation>".
#include "ServerAPI/ISchemeHandler.h"
#include "config/Utf8.h"
#include "server/ConnectionAddress.h"

#include <string>
#include <vector>

namespace test {

class FakeScheme : public ISchemeHandler {
public:
    explicit FakeScheme(std::string name = "scheme", std::vector<std::string>* calls = nullptr)
        : name_(std::move(name)),
          calls_(calls)
    {
    }

    void Update(double) override { Record("update"); }
    void Connect(const ConnectionAddress& address, bool) override
    {
        Record("connect " + Utf8::FromWide(address.host));
        address_ = address;
        SetState(CONNECTION_CONNECTING);
    }
    void Disconnect() override
    {
        Record("disconnect");
        address_ = {};
        if (state_ != CONNECTION_DISCONNECTED) SetState(CONNECTION_DISCONNECTED);
    }
    ConnectionState GetState() override { return state_; }
    ConnectionAddress GetAddress() override { return address_; }
    std::unique_ptr<Subscription> AddStatusListener(IConnectionStatusListener* l) override
    {
        return SubscriptionImpl<IConnectionStatusListener>::Append(listeners_, l);
    }

    void SetState(ConnectionState s)
    {
        state_ = s;
        listeners_.ForEach([](IConnectionStatusListener& l) { l.OnConnectionStateChanged(); });
    }
    void Say(const std::wstring& text)
    {
        listeners_.ForEach([&](IConnectionStatusListener& l) { l.OnStatusMessage(text, 3); });
    }
    size_t ListenerCount() const { return listeners_.Size(); }

private:
    void Record(const std::string& operation)
    {
        if (calls_) calls_->push_back(name_ + " " + operation);
    }

    std::string name_;
    std::vector<std::string>* calls_;
    ConnectionState state_ = CONNECTION_DISCONNECTED;
    ConnectionAddress address_;
    ListenerList<IConnectionStatusListener> listeners_;
};

}  // namespace test
