// What decoding one large message costs beyond the message itself, counted by the replaced
// operator new: a peer that sends hundreds of MiB must not make the client hold several copies.
#include "config/Utf8.h"
#include "server/ClientCommandInterceptor.h"
#include "server/ServerAPI.h"
#include "server/ServerCommandInterceptor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ServerMessageBuilder.h"

#include <clocale>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using TestWire::Message;

class DropConsumer : public IConsumer {
public:
    bool Consume(std::vector<uint8_t>&) override { return true; }
};

// Sample i of a batch: value i, range [i - 1, i + 1], time 1000 + i ns, metric i % 2.
struct SampleSums : IMetricListener, IAllMetricsListener {
    void OnMetricValue(const MetricSample& s) override
    {
        ++single;
        singleValues += s.value;
    }
    void OnReset() override {}
    void OnMetricValues(const MetricSample* s, const double* times, const uint32_t* indexes,
                        uint32_t count) override
    {
        batch = count;
        for (uint32_t i = 0; i < count; ++i) {
            const double expected = i;
            misfits += s[i].value != expected || s[i].min != expected - 1 ||
                       s[i].max != expected + 1 || s[i].base != 0 || s[i].time != 0 ||
                       times[i] != 1000 + expected || indexes[i] != i % 2;
        }
    }
    uint32_t single = 0;
    double singleValues = 0;
    uint32_t batch = 0;
    uint32_t misfits = 0;
};

class LargeMessageMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        api.SetServer(&encoder);
        Feed(Message(305).U32(5).U32(77));
    }
    void Feed(const Message& m)
    {
        std::vector<uint8_t> bytes = m.Received();
        decoder.Consume(bytes);
    }
    // Peak bytes allocated while the message is decoded, beyond what was in use before.
    size_t PeakWhileDecoding(std::vector<uint8_t>& message)
    {
        ResetHeapPeak();
        bytesBefore = HeapBytesInUse();
        decoder.Consume(message);
        return HeapPeakBytes() - bytesBefore;
    }

    DropConsumer transport;
    ServerCommandInterceptor encoder{&transport};
    ServerAPI api{0xFFFFFFFF};
    ClientCommandInterceptor decoder{&encoder, &api.GetClient()};
    size_t bytesBefore = 0;  // in use when the last decoding began
};

TEST_F(LargeMessageMemory, ASampleBatchForEveryListenerCostsLessThanItsOwnSize)
{
    SampleSums sums;
    auto a = api.AddMetricListener(L"m.a", &sums);
    auto b = api.AddMetricListener(L"m.b", &sums);
    auto all = api.AddAllMetricsListener(&sums);
    Feed(Message(293).U32(2).Str("m.a").Str("m.b"));

    constexpr uint32_t kCount = 500'000;
    std::vector<uint8_t> message;
    {
        Message m(IRC_METRICVALUES);
        m.U32(kCount);
        for (uint32_t i = 0; i < kCount; ++i) m.Sample(i, i - 1.0, i + 1.0, 1000 + i, i % 2);
        message = m.Received();
    }
    const size_t extra = PeakWhileDecoding(message);

    EXPECT_EQ(sums.single, kCount);
    EXPECT_EQ(sums.singleValues, double(kCount) * (kCount - 1) / 2);
    EXPECT_EQ(sums.batch, kCount);
    EXPECT_EQ(sums.misfits, 0u);
    // Peak at most twice the message, counting the message itself.
    EXPECT_LE(extra, message.size()) << "message " << message.size();
    RecordProperty("extra_per_message_byte", std::to_string(double(extra) / message.size()));
}

TEST_F(LargeMessageMemory, AMetricListIsDecodedWithoutASecondCopy)
{
    constexpr uint32_t kCount = 20'000;
    std::vector<uint8_t> message;
    {
        // Every text fills its array: the most the kept list can take per record.
        Message m(IRC_METRICLIST);
        m.U32(kCount);
        for (uint32_t i = 0; i < kCount; ++i) {
            const std::string uri = std::to_string(i) + "." + std::string(250, 'u');
            m.Record(uri, std::string(384, 'n'), std::string(32, 's'), std::string(136, 'g'), 1, 0,
                     0, {});
        }
        m.U32(0);
        message = m.Received();
    }
    const size_t extra = PeakWhileDecoding(message);
    const size_t kept = HeapBytesInUse() - bytesBefore;

    ASSERT_EQ(api.GetMetricCount(), kCount);
    // Transient copies while decoding: far less than one more message or one more list.
    EXPECT_LE(extra - kept, message.size() / 16) << "kept " << kept;
    RecordProperty("kept_per_message_byte", std::to_string(double(kept) / message.size()));
}

// Every peer text that is kept or shown, 25 MiB long: cut to a few KiB at a character boundary
// before it is converted, so that decoding it costs little beyond the message itself.
TEST_F(LargeMessageMemory, LongPeerTextsAreCutBeforeTheyAreConverted)
{
    struct Texts : IServerListener, IRegionListener {
        void OnMessage(const std::wstring& text, int) override { message = text; }
        void OnRegion(const std::string& name, bool, double) override { region = name; }
        std::wstring message;
        std::string region;
    } texts;
    auto listening = api.AddServerListener(&texts);
    auto regions = api.AddRegionListener(&texts);
    const auto firstApplication = [&] {
        ApplicationInfo info;
        api.GetApplication(0, info);
        return info.name;
    };
    const auto firstOverride = [&] {
        StateOverride entry;
        api.GetStateOverride(0, entry);
        return entry.name;
    };
    const auto firstInfoValue = [&] {
        const SystemInfoEntry* entry = api.GetSystemInfo(0);
        return entry ? entry->value : std::wstring();
    };
    const auto folder = [&] { return Utf8::ToWide(api.GetOutputFolder()); };
    const auto region = [&] { return Utf8::ToWide(texts.region); };
    const auto message = [&] { return texts.message; };

    // "\u00e9" takes two bytes: the cut falls inside one of them and moves before it.
    const std::string text = "a" + [] {
        std::string s;
        for (int i = 0; i < (25 << 20) / 2; ++i) s += "\xC3\xA9";
        return s;
    }();
    const std::wstring expected =
        L"a" + std::wstring((kMaxPeerTextBytes - 4) / 2, L'\u00e9') + L"\u2026";
    struct Case {
        const char* name;
        Message message;
        std::function<std::wstring()> kept;
    };
    const Case cases[] = {
        {"message", Message(IRC_MESSAGE).U32(2).Str(text), message},
        {"application name", Message(IRC_APPLIST).U32(1).U32(5).U32(77).Str(text).Str("c"),
         firstApplication},
        {"state override", Message(IRC_STATEOVERRIDES).U32(1).U32(1).Str(text), firstOverride},
        {"system information", Message(IRC_SYSTEMINFO).U32(1).Str("GPU").Str(text), firstInfoValue},
        {"region", Message(IRC_REGION).Str(text).Flag(1).U64(5), region},
        {"output folder", Message(IRC_OUTPUTFOLDER).Str(text), folder},
    };
    ScopedLocale utf8("C.UTF-8");  // the state overrides and information are locale text
    ASSERT_TRUE(utf8.Ok());
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.message.Received();
        const size_t extra = PeakWhileDecoding(bytes);
        EXPECT_EQ(c.kept(), expected) << c.name;
        EXPECT_LE(extra, size_t{64} << 10) << c.name;
    }
}

}  // namespace
