#pragma once
// The one place through which the program connects: it hands an address to the scheme handler
// registered for its scheme, keeps that handler active until it reports state 1, and relays
// its status to its own listeners. Main thread only.
#include "ServerAPI/ISchemeHandler.h"

#include <map>
#include <memory>
#include <string>

class ConnectionManager : public ISchemeHandler, public IConnectionStatusListener {
public:
    ConnectionManager() = default;
    ~ConnectionManager() override;
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    // The handler is not owned and must outlive the manager; a known name gets the new handler.
    void RegisterScheme(const wchar_t* scheme, ISchemeHandler* handler);

    // ISchemeHandler
    void Update(double elapsedSeconds) override;
    void Connect(const ConnectionAddress& address, bool flag) override;
    void Disconnect() override;
    ConnectionState GetState() override;
    ConnectionAddress GetAddress() override;
    std::unique_ptr<Subscription> AddStatusListener(IConnectionStatusListener* listener) override;

    // IConnectionStatusListener, from the active handler
    void OnConnectionStateChanged() override;
    void OnStatusMessage(const std::wstring& text, int code) override;

private:
    ListenerList<IConnectionStatusListener> listeners_;
    std::map<std::wstring, ISchemeHandler*> schemes_;
    ISchemeHandler* active_ = nullptr;
    ISchemeHandler* subscribed_ = nullptr;  // the handler of activeSubscription_
    std::unique_ptr<Subscription> activeSubscription_;
};
