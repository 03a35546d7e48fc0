// Feeds arbitrary byte streams, cut into frames as the transport cuts them, through the
// client decoder into a ServerAPI with listeners of every kind attached. Frames whose code
// has the top byte 0xFF instead drive one ServerAPI operation, so that the model's own
// paths (actions, selections, sets, subscriptions) mix with what the server says.
#include "ServerAPI/InvalidBufferFormat.h"
#include "ServerAPI/WireBytes.h"
#include "server/ClientCommandInterceptor.h"
#include "server/ServerAPI.h"
#include "server/ServerCommandInterceptor.h"

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A frame whose code has this value in its top byte is an operation, not a server message. The
// code's low byte picks the operation, and the header's length word is its argument.
constexpr uint32_t kOperationTag = 0xFF000000;

class DiscardingTransport : public IConsumer {
public:
    bool Consume(std::vector<uint8_t>& message) override
    {
        // Counting the bytes gives each encoded command somewhere to go. Returning true means the
        // encoder never sees a refusal.
        bytes += message.size();
        return true;
    }
    size_t bytes = 0;
};

// Reads back everything a view would after each notice.
class ReadingListener : public IServerListener {
public:
    explicit ReadingListener(ServerAPI& api) : api_(api) {}
    void OnMetricListChanged() override
    {
        MetricInfo m;
        // The count is read again on every pass. Each metric is looked up again by its URI and
        // tested against the current set, as a view would do.
        for (uint32_t i = 0; i < api_.GetMetricCount(); ++i) {
            api_.GetMetric(i, m);
            api_.FindMetric(m.uri);
            api_.IsMetricInCurrentSet(m);
        }
    }
    void OnApplicationsChanged() override
    {
        ApplicationInfo a;
        std::wstring category;
        for (uint32_t i = 0; i < api_.GetApplicationCount(); ++i) api_.GetApplication(i, a);
        for (uint32_t i = 0; i < api_.GetApplicationCategoryCount(); ++i) {
            api_.GetApplicationCategory(i, category);
        }
    }
    void OnSubscribedMetrics(const std::wstring* uris, uint32_t count) override
    {
        // When count is 0 the listener gets a null uris, and this loop never touches it.
        for (uint32_t i = 0; i < count; ++i) sink_ += uris[i].size();
    }
    void OnStateOverridesChanged() override
    {
        StateOverride o;
        for (uint32_t i = 0; i < api_.GetStateOverrideCount(); ++i) api_.GetStateOverride(i, o);
    }
    void OnSystemInfoChanged() override
    {
        for (uint32_t i = 0; i < api_.GetSystemInfoCount(); ++i) sink_ += !!api_.GetSystemInfo(i);
    }
    void OnActionsChanged() override
    {
        // The loop runs up to and including kActionCount, so the getters are also asked about the
        // one id that names no action.
        for (uint32_t i = 0; i <= kActionCount; ++i) {
            sink_ += api_.IsActionActive(i) + api_.IsActionAvailable(i);
        }
    }
    void OnMessage(const std::wstring& text, int) override { sink_ += text.size(); }

private:
    ServerAPI& api_;
    size_t sink_ = 0;
};

struct Sinks : IMetricListener, IAllMetricsListener, IRegionListener, ITraceListener {
    void OnMetricValue(const MetricSample& s) override { sum += s.value + s.time; }
    void OnMetricValues(const MetricSample* s, const double* t, const uint32_t* idx,
                        uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i) sum += s[i].value + t[i] + idx[i];
    }
    void OnRegion(const std::string& name, bool begin, double time) override
    {
        sum += static_cast<double>(name.size()) + begin + time;
    }
    void OnTraceData(const void* data, uint32_t length) override
    {
        // The length test keeps a zero-length block from reading the byte before data.
        if (length) sum += static_cast<const uint8_t*>(data)[length - 1];
    }
    double sum = 0;
};

// Operate picks among these four URIs with arg % 4, which includes the empty URI.
const wchar_t* const kUris[] = {L"metric.dx.frame_number", L"m.a", L"m.b", L""};

// Members are built in declaration order: transport before the encoder that writes to it, and api
// before the decoder that takes api's client. They are destroyed in reverse order.
struct Session {
    DiscardingTransport transport;
    ServerCommandInterceptor encoder{&transport};
    ServerAPI api{0xFFFFFFFF};
    ClientCommandInterceptor decoder{&encoder, &api.GetClient()};
    ReadingListener reader{api};
    Sinks sinks;
    std::vector<std::unique_ptr<Subscription>> subscriptions;

    Session()
    {
        api.SetTraceListener(&sinks);
        // The server, all-metrics and region subscriptions take indexes 0 to 2. Case 7 erases only
        // from index 3 on, so these three last until the session ends.
        subscriptions.push_back(api.AddServerListener(&reader));
        subscriptions.push_back(api.AddAllMetricsListener(&sinks));
        subscriptions.push_back(api.AddRegionListener(&sinks));
        for (const wchar_t* uri : kUris) {
            subscriptions.push_back(api.AddMetricListener(uri, &sinks));
        }
        // The server is attached only after every listener is in place.
        api.SetServer(&encoder);
    }
    ~Session()
    {
        // The subscriptions are dropped while api still exists. The trace listener is a raw
        // pointer rather than a subscription, so it is cleared by hand.
        subscriptions.clear();
        api.SetTraceListener(nullptr);
    }

    void Operate(uint32_t op, uint32_t arg)
    {
        // op is code & 0xFF, 0 to 255, and maps to the twelve cases. A remainder of 11 falls to
        // default.
        switch (op % 12) {
        case 0:
            // arg % 8 also yields ids 6 and 7, which lie past the last ActionId.
            api.PerformAction(arg % 8);
            break;
        case 1:
            // When arg % 4 is 3 the selection is cleared; arg 7 gives kNoSelection. Any other
            // value selects id arg % 8; arg 6 selects 6.
            api.SelectApplication(arg % 4 == 3 ? ServerAPI::kNoSelection : arg % 8, L"x");
            break;
        case 2:
            // Large arguments become negative ids, for example 0xFFFFFFFF becomes -1.
            api.SelectStateOverride(static_cast<int32_t>(arg));
            break;
        case 3:
            api.SwitchToNextMetricSet();
            break;
        case 4:
            api.SwitchMetricSet(arg);
            break;
        case 5:
            api.SetPrivateMetricsEnabled(arg & 1);
            break;
        case 6:
            subscriptions.push_back(api.AddMetricListener(kUris[arg % 4], &sinks));
            break;
        case 7:
            // Removes the oldest metric-listener subscription and leaves the three listeners held
            // from construction.
            if (subscriptions.size() > 3) subscriptions.erase(subscriptions.begin() + 3);
            break;
        case 8:
            // An odd argument attaches the encoder again. An even one leaves later operations with
            // no server.
            api.SetServer(arg & 1 ? &encoder : nullptr);
            break;
        case 9:
            api.SetLocalTime(arg);
            break;
        case 10:
            api.SetAveragingInterval(arg);
            break;
        default:
            api.SelectSystemView();
            break;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::setlocale(LC_ALL, "C.UTF-8");  // before any thread exists
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A fresh session for each input keeps any state from carrying over to the next input.
    Session session;
    size_t at = 0;
    // Trailing bytes shorter than a header are ignored.
    while (size - at >= kMessageHeaderBytes) {
        const uint32_t code = Wire::LoadU32(data + at + kMessageCodeOffset);
        const uint32_t declared = Wire::LoadU32(data + at + kMessageLengthOffset);
        // A declared length that runs past the end takes what is left. For example, 100 declared
        // with 40 bytes remaining gives 40.
        const size_t payload = std::min<size_t>(declared, size - at - kMessageHeaderBytes);
        if ((code & kOperationTag) == kOperationTag) {
            // An operation frame consumes only its header, because its length word is the argument
            // and not a payload size.
            session.Operate(code & 0xFF, declared);
            at += kMessageHeaderBytes;
            continue;
        }
        std::vector<uint8_t> message(data + at, data + at + kMessageHeaderBytes + payload);
        Wire::StoreU32(message.data() + kMessageLengthOffset, 0);  // the read position
        try {
            // A malformed message throws InvalidBufferFormat, which is swallowed so that the next
            // frame still arrives. Any other exception escapes and ends the run.
            session.decoder.Consume(message);
        } catch (const InvalidBufferFormat&) {
        }
        at += kMessageHeaderBytes + payload;
    }
    return 0;
}
