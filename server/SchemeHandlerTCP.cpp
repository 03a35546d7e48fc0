/*
 * Connects to a measurement server over TCP. The transport feeds received messages to decoder_,
 * and encoder_ writes commands to the transport. The handler listens to the transport and hands
 * encoder_ to ServerAPI only while connected. Each Update polls the transport once and disconnects
 * it on a malformed message.
 */
#include "server/SchemeHandlerTCP.h"

#include "ServerAPI/IMessageLogger.h"
#include "config/MessageCatalogue.h"
#include "server/ConnectionAddress.h"
#include "server/SchemeTransport.h"
#include "server/ServerAPI.h"

// Members are built in declaration order, so transport_ exists before encoder_ takes its address,
// and encoder_ exists before decoder_ takes its address.
SchemeHandlerTCP::SchemeHandlerTCP(ServerAPI& server)
    : server_(server),
      encoder_(&transport_),
      decoder_(&encoder_, &server.GetClient())
{
    transportSubscription_ = transport_.Subscribe(this);
    serverSubscription_ = server_.AddServerListener(this);
}

SchemeHandlerTCP::~SchemeHandlerTCP()
{
    Disconnect();
    serverSubscription_.reset();
    transportSubscription_.reset();
}

void SchemeHandlerTCP::Update(double)
{
    if (PollSchemeTransport(transport_, &decoder_)) return;
    // The transport's broken text goes through OnStatusMessage, so listeners see this scheme's own
    // text.
    OnStatusMessage(g_strOrv.transport.conn_broken->GetValue(), MessageLevel::kError);
    transport_.Disconnect();
}

void SchemeHandlerTCP::Connect(const ConnectionAddress& address, bool)
{
    if (address.scheme.empty() || address.scheme == L"tcp") {
        address_ = address;
        transport_.Connect(address.host);
        return;
    }
    // Another scheme is shown as a brief attempt. While rejecting_ is set, GetState reports
    // connecting to that address; the error follows, then the address is cleared and the state is
    // told again.
    rejecting_ = true;
    address_ = address;
    OnConnectionStateChanged();
    OnStatusMessage(g_strOrv.address.unsupported->GetValue(), MessageLevel::kError);
    rejecting_ = false;
    address_ = ConnectionAddress{};
    OnConnectionStateChanged();
}

void SchemeHandlerTCP::Disconnect()
{
    rejecting_ = false;
    address_ = ConnectionAddress{};
    transport_.Disconnect();
}

ConnectionState SchemeHandlerTCP::GetState()
{
    return rejecting_ ? CONNECTION_CONNECTING : transport_.GetState();
}

ConnectionAddress SchemeHandlerTCP::GetAddress()
{
    return address_;
}

std::unique_ptr<Subscription>
SchemeHandlerTCP::AddStatusListener(IConnectionStatusListener* listener)
{
    return SubscriptionImpl<IConnectionStatusListener>::Append(listeners_, listener);
}

void SchemeHandlerTCP::OnConnectionStateChanged()
{
    // Only a connected transport gives ServerAPI the encoder; every other state, the rejection
    // included, detaches it.
    server_.SetServer(GetState() == CONNECTION_CONNECTED ? &encoder_ : nullptr);
    listeners_.ForEach([](IConnectionStatusListener& l) { l.OnConnectionStateChanged(); });
}

void SchemeHandlerTCP::OnStatusMessage(const std::wstring& text, int code)
{
    const std::wstring& passed = SchemeStatusText(text, *g_strOrv.schemetcp.connection_init_fail,
                                                  *g_strOrv.schemetcp.connection_broken);
    listeners_.ForEach([&](IConnectionStatusListener& l) { l.OnStatusMessage(passed, code); });
}
