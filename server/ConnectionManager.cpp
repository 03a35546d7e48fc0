#include "server/ConnectionManager.h"

#include "config/MessageCatalogue.h"
#include "server/ConnectionAddress.h"

ConnectionManager::~ConnectionManager()
{
    if (active_) active_->Disconnect();
    activeSubscription_.reset();
}

void ConnectionManager::RegisterScheme(const wchar_t* scheme, ISchemeHandler* handler)
{
    schemes_[scheme] = handler;
}

void ConnectionManager::Update(double elapsedSeconds)
{
    if (active_) active_->Update(elapsedSeconds);
}

void ConnectionManager::Connect(const ConnectionAddress& address, bool flag)
{
    Disconnect();
    const auto found = schemes_.find(address.scheme);
    if (found == schemes_.end()) {
        OnStatusMessage(g_strOrv.address.unsupported->GetValue(), MessageLevel::kError);
        return;
    }
    // A listener may connect again from inside the handler's report of state 1: the manager is
    // still registered then, and a second registration would be reached by that same report.
    if (found->second != subscribed_) {
        activeSubscription_ = found->second->AddStatusListener(this);
        subscribed_ = found->second;
    }
    active_ = found->second;
    active_->Connect(address, flag);
}

void ConnectionManager::Disconnect()
{
    if (active_) active_->Disconnect();
}

ConnectionState ConnectionManager::GetState()
{
    return active_ ? active_->GetState() : CONNECTION_DISCONNECTED;
}

ConnectionAddress ConnectionManager::GetAddress()
{
    return active_ ? active_->GetAddress() : ConnectionAddress{};
}

std::unique_ptr<Subscription>
ConnectionManager::AddStatusListener(IConnectionStatusListener* listener)
{
    return SubscriptionImpl<IConnectionStatusListener>::Append(listeners_, listener);
}

void ConnectionManager::OnConnectionStateChanged()
{
    if (active_ && active_->GetState() == CONNECTION_DISCONNECTED) active_ = nullptr;
    listeners_.ForEach([](IConnectionStatusListener& l) { l.OnConnectionStateChanged(); });
    // Unless a listener connected again meanwhile, stop listening to the handler; this runs
    // inside the handler's own walk, which allows it.
    if (!active_) {
        activeSubscription_.reset();
        subscribed_ = nullptr;
    }
}

void ConnectionManager::OnStatusMessage(const std::wstring& text, int code)
{
    listeners_.ForEach([&](IConnectionStatusListener& l) { l.OnStatusMessage(text, code); });
}
