#include "Utils/TransportTCP.h"

#include "ServerAPI/InvalidBufferFormat.h"
#include "ServerAPI/MessageHeader.h"
#include "ServerAPI/WireBytes.h"
#include "Utils/CDataMessage.h"
#include "Utils/TransportTCPLoops.h"
#include "config/MessageCatalogue.h"
#include "config/Utf8.h"

#include <algorithm>

namespace {

constexpr size_t kServerTimeFieldBytes = 8;
constexpr uint32_t kRecyclePortion = 64;

// IRC_SERVERTIME as if the server had sent it: header with word 3 at 0, one 8-byte f64 field.
std::vector<uint8_t> BuildServerTime()
{
    std::vector<uint8_t> message(kMessageHeaderBytes + kFieldSizeBytes + kServerTimeFieldBytes);
    uint8_t* p = message.data();
    Wire::StoreU32(p + kMessageMagicOffset, kMessageMagic);
    Wire::StoreU32(p + kMessageCodeOffset, IRC_SERVERTIME);
    Wire::StoreU32(p + kMessageReservedOffset, 0);
    Wire::StoreU32(p + kMessageHeaderBytes, kServerTimeFieldBytes);
    return message;
}

// The receive thread wrote the messages on another core: asking for the next one's bytes while
// this one is handed on hides most of the wait for them.
void PrefetchFollowing(const CThreadMessage* m)
{
    constexpr size_t kCacheLine = 64;
    constexpr size_t kPrefetchBytes = 2048;  // the hardware prefetcher takes over from there
    const CThreadMessage* next = m->next.get();
    if (!next) return;
    __builtin_prefetch(next->next.get());
    const std::vector<uint8_t>& data = static_cast<const ReceivedMessage*>(next)->data;
    const size_t bytes = std::min(data.size(), kPrefetchBytes);
    for (size_t at = 0; at < bytes; at += kCacheLine) __builtin_prefetch(data.data() + at);
}

// The taken messages go back to the receive loop however the hand-over ends.
struct RecycleOnExit {
    ReceiveThreadLoop& loop;
    MessageChain& batch;
    ~RecycleOnExit() { loop.Recycle(std::move(batch)); }
};

}  // namespace

TransportTCP::TransportTCP()
    : receiveLoop_(std::make_unique<ReceiveThreadLoop>(&socket_)),
      sendLoop_(std::make_unique<SendThreadLoop>(&socket_)),
      serverTime_(BuildServerTime())
{
    receiveLoop_->Park();
    receiveLoop_->Start();
    sendLoop_->Park();
    sendLoop_->Start();
}

TransportTCP::~TransportTCP()
{
    if (state_ != CONNECTION_DISCONNECTED) DoDisconnect();
    DropConnectAttempt();
    receiveLoop_.reset();
    sendLoop_.reset();
    socket_.Close();
}

std::unique_ptr<Subscription> TransportTCP::Subscribe(IConnectionStatusListener* listener)
{
    return SubscriptionImpl<IConnectionStatusListener>::Prepend(listeners_, listener);
}

std::vector<uint8_t> TransportTCP::BuildClientHello()
{
    std::vector<uint8_t> hello(kClientHelloBytes, 0);
    for (size_t i = 0; i < sizeof kClientHelloMagic; ++i) hello[i] = kClientHelloMagic[i];
    Wire::StoreU16(hello.data() + kClientHelloVersionOffset, kClientHelloVersion);
    hello[kClientHelloMajorOffset] = kClientHelloMajor;
    hello[kClientHelloMinorOffset] = kClientHelloMinor;
    return hello;
}

void TransportTCP::Connect(const std::wstring& address)
{
    // A previous attempt or connection must never pass for the new one.
    if (state_ != CONNECTION_DISCONNECTED) DoDisconnect();
    ++connection_;
    SetState(CONNECTION_CONNECTING);
    // The text after the first ':' goes to the resolver unchanged, even empty or a service name.
    const size_t colon = address.find(L':');
    std::string host = Utf8::FromWide(address.substr(0, colon));
    std::string port = std::to_string(kDefaultServerPort);
    if (colon != std::wstring::npos) port = Utf8::FromWide(address.substr(colon + 1));
    connectLoop_ = std::make_unique<ConnectThreadLoop>(std::move(host), std::move(port), &socket_);
    connectLoop_->Start();
}

void TransportTCP::Disconnect()
{
    if (state_ != CONNECTION_DISCONNECTED) DoDisconnect();
}

bool TransportTCP::Consume(std::vector<uint8_t>& message)
{
    if (!sendLoop_->IsResumed()) return false;
    sendLoop_->PostMessage(std::make_unique<CDataMessage>(message));
    return true;
}

void TransportTCP::Poll(IConsumer* consumer)
{
    if (connectLoop_) {
        if (connectLoop_->HasThread() && !connectLoop_->WaitFinished(0)) return;
        connectLoop_->Join();
        if (connectLoop_->GetResult() != ConnectThreadLoop::kConnected) {
            ReportSocketError(connectLoop_->GetError());
            DoDisconnect();
            return;
        }
        connectLoop_.reset();
        receiveLoop_->Resume();
        sendLoop_->Resume();
    }
    if (state_ == CONNECTION_DISCONNECTED) return;
    if (helloSent_) {
        Pump(consumer);
        if (state_ != CONNECTION_DISCONNECTED) CheckLoopErrors();
        return;
    }
    if (CheckLoopErrors()) return;
    sendLoop_->PostMessage(std::make_unique<CDataMessage>(BuildClientHello()));
    helloSent_ = true;
}

void TransportTCP::Pump(IConsumer* consumer)
{
    // Only what is queued now: a fast server cannot keep one poll going for ever.
    SampleTimes times;
    MessageChain batch = receiveLoop_->TakeAll(times);
    if (batch.Empty()) return;
    RecycleOnExit recycle{*receiveLoop_, batch};
    if (times.malformed) throw InvalidBufferFormat();
    // A consumer may disconnect or even connect anew from within a hand-over: then the rest
    // of the batch belongs to a connection that is gone.
    const uint64_t connection = connection_;

    if (times.any && consumer) {
        // Reused: the consumer's reader advances header word 3, the read position.
        Wire::StoreU32(serverTime_.data() + kMessageLengthOffset, 0);
        Wire::StoreF64(serverTime_.data() + kMessageHeaderBytes + kFieldSizeBytes,
                       SampleTimeSeconds(double(times.newestNs)));
        if (!consumer->Consume(serverTime_)) {
            Report(g_strOrv.transport.conn_broken->GetValue());
            DoDisconnect();
            return;
        }
    }
    // Handed-on messages go back in portions, so that the receive thread refills them while
    // the rest is handed on.
    MessageChain done;
    RecycleOnExit recycleDone{*receiveLoop_, done};
    while (CThreadMessage* m = batch.Front()) {
        PrefetchFollowing(m);
        std::vector<uint8_t>& data = static_cast<ReceivedMessage&>(*m).data;
        Wire::StoreU32(data.data() + kMessageLengthOffset, 0);
        bool ok = true;
        if (handshakeDone_) {
            if (consumer && !consumer->Consume(data)) {
                Report(g_strOrv.transport.conn_broken->GetValue());
                DoDisconnect();
                ok = false;
            }
        } else {
            ok = OnHandshakeMessage(Wire::LoadU32(data.data() + kMessageCodeOffset));
        }
        if (m->completion) m->completion->Set();
        done.PushBack(batch.PopFront());
        if (!ok || connection != connection_ || state_ == CONNECTION_DISCONNECTED) return;
        if (done.Count() == kRecyclePortion) receiveLoop_->Recycle(std::move(done));
    }
}

bool TransportTCP::OnHandshakeMessage(uint32_t code)
{
    const Config::String* refusal = nullptr;
    switch (code) {
    case FSEC_NOERROR:
        if (!noErrorReceived_) {
            noErrorReceived_ = true;
            return true;
        }
        refusal = g_strOrv.transport.conn_broken;
        break;
    case FSEC_INCOMPATIBLE_VERSION_1:
    case FSEC_INCOMPATIBLE_VERSION:
        refusal = g_strOrv.transport.bad_server_version;
        break;
    case FSEC_ALREADY_CONNECTED:
        refusal = g_strOrv.transport.orv_already_connected;
        break;
    case IRC_SERVERINFO:
        if (noErrorReceived_) {
            handshakeDone_ = true;
            SetState(CONNECTION_CONNECTED);
            return true;
        }
        refusal = g_strOrv.transport.conn_broken;
        break;
    default:
        Report(g_strOrv.transport.bad_server_response_unknown_code->GetValue() +
               std::to_wstring(code));
        DoDisconnect();
        return false;
    }
    Report(refusal->GetValue());
    DoDisconnect();
    return false;
}

bool TransportTCP::CheckLoopErrors()
{
    const int receiveError = receiveLoop_->GetError();
    const int sendError = sendLoop_->GetError();
    if (!receiveLoop_->IsResumed() && receiveError != ReceiveThreadLoop::kNone) {
        // The thread queued everything it read before it failed: a server that sends its last
        // messages and closes must not lose those that wait for the next poll.
        if (receiveLoop_->QueuedCount() != 0) return false;
        if (receiveError == ReceiveThreadLoop::kHeaderReadFailed)
            ReportSocketError(socket_.GetError());
        else
            Report(g_strOrv.transport.conn_broken->GetValue());
    } else if (!sendLoop_->IsResumed() && sendError != 0) {
        if (sendError == SendThreadLoop::kSendFailed)
            ReportSocketError(socket_.GetError());
        else
            Report(g_strOrv.transport.conn_broken->GetValue());
    } else {
        return false;
    }
    if (state_ != CONNECTION_DISCONNECTED) DoDisconnect();
    return true;
}

void TransportTCP::ReportSocketError(int socketError)
{
    const Config::String* entry = nullptr;
    switch (socketError) {
    case DataSocket::kResolveFailed:
        entry = g_strOrv.transport.resolve_fail;
        break;
    case DataSocket::kSocketFailed:
    case DataSocket::kConnectFailed:
    case DataSocket::kRefused:
    case DataSocket::kOtherError:
        entry = g_strOrv.transport.conn_error;
        break;
    case DataSocket::kPeerClosed:
    case DataSocket::kReset:
        entry = g_strOrv.transport.conn_broken;
        break;
    case DataSocket::kTimedOut:
        entry = g_strOrv.transport.conn_timeout;
        break;
    case DataSocket::kAddressNotAvailable:
        entry = g_strOrv.transport.invalid_address;
        break;
    case DataSocket::kNetworkUnreachable:
        entry = g_strOrv.transport.unreachable_network;
        break;
    default:
        return;  // 0 and 4 say nothing
    }
    Report(entry->GetValue());
}

void TransportTCP::DropConnectAttempt()
{
    if (!connectLoop_) return;
    connectLoop_->Cancel();  // its thread only ever waits together with the cancel descriptor
    connectLoop_.reset();
}

// The attempt goes first (it may hand the socket a descriptor until it is joined); then the
// loops are parked, so that no send or receive still runs when the descriptor is closed.
void TransportTCP::DoDisconnect()
{
    DropConnectAttempt();
    socket_.Shutdown();
    receiveLoop_->Park();
    sendLoop_->Park();
    socket_.Close();
    ++connection_;
    helloSent_ = false;
    noErrorReceived_ = false;
    handshakeDone_ = false;
    SetState(CONNECTION_DISCONNECTED);
}

void TransportTCP::SetState(ConnectionState state)
{
    state_ = state;
    listeners_.ForEach([](IConnectionStatusListener& l) { l.OnConnectionStateChanged(); });
}

// Every transport failure is an error for the user.
void TransportTCP::Report(const std::wstring& text)
{
    listeners_.ForEach(
        [&](IConnectionStatusListener& l) { l.OnStatusMessage(text, MessageLevel::kError); });
}
