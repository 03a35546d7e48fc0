#include "server/SchemeHandlerTCP.h"

#include "config/MessageCatalogue.h"
#include "server/SchemeTransport.h"
#include "server/ServerAPI.h"

namespace {

constexpr int kStatusCode = 3;

} // namespace

SchemeHandlerTCP::SchemeHandlerTCP(ServerAPI& server)
    : m_server(server), m_encoder(&m_transport), m_decoder(&m_encoder, &server.GetClient())
{
    m_transportSubscription = m_transport.Subscribe(this);
    m_serverSubscription = m_server.AddServerListener(this);
}

SchemeHandlerTCP::~SchemeHandlerTCP()
{
    Disconnect();
    m_serverSubscription.reset();
    m_transportSubscription.reset();
}

void SchemeHandlerTCP::Update(double)
{
    if (PollSchemeTransport(m_transport, &m_decoder)) return;
    OnStatusMessage(g_strOrv.transport.conn_broken->GetValue(), kStatusCode);
    m_transport.Disconnect();
}

void SchemeHandlerTCP::Connect(const ConnectionAddress& address, bool)
{
    if (address.scheme.empty() || address.scheme == L"tcp") {
        m_address = address;
        m_transport.Connect(address.host);
        return;
    }
    m_rejecting = true;
    m_address = address;
    OnConnectionStateChanged();
    OnStatusMessage(g_strOrv.address.unsupported->GetValue(), kStatusCode);
    m_rejecting = false;
    m_address = ConnectionAddress{};
    OnConnectionStateChanged();
}

void SchemeHandlerTCP::Disconnect()
{
    m_rejecting = false;
    m_address = ConnectionAddress{};
    m_transport.Disconnect();
}

ConnectionState SchemeHandlerTCP::GetState()
{
    return m_rejecting ? CONNECTION_CONNECTING : m_transport.GetState();
}

ConnectionAddress SchemeHandlerTCP::GetAddress()
{
    return m_address;
}

std::unique_ptr<Subscription>
SchemeHandlerTCP::AddStatusListener(IConnectionStatusListener* listener)
{
    return SubscriptionImpl<IConnectionStatusListener>::Append(m_listeners, listener);
}

void SchemeHandlerTCP::OnConnectionStateChanged()
{
    m_server.SetServer(GetState() == CONNECTION_CONNECTED ? &m_encoder : nullptr);
    m_listeners.ForEach([](IConnectionStatusListener& l) { l.OnConnectionStateChanged(); });
}

void SchemeHandlerTCP::OnStatusMessage(const std::wstring& text, int code)
{
    const std::wstring& passed = SchemeStatusText(text, *g_strOrv.schemetcp.connection_init_fail,
                                                  *g_strOrv.schemetcp.connection_broken);
    m_listeners.ForEach([&](IConnectionStatusListener& l) { l.OnStatusMessage(passed, code); });
}
