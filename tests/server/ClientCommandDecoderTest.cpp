/*
 * Feeds hand-built server messages to ClientCommandDecoder and to ClientCommandInterceptor, and
 * compares the IClient calls each makes. RecordingClient writes every call as one text line, so a
 * case's expected string lists the calls in order. A message rejected with InvalidBufferFormat is
 * recorded as "throws" followed by whatever was written before the throw. LayoutCases covers each
 * code with a well-formed payload, with truncated or oversized fields, and with codes the client
 * ignores, which must produce no call at all.
 */
#include "ServerAPI/InvalidBufferFormat.h"
#include "config/Utf8.h"
#include "server/ClientCommandInterceptor.h"
#include "server/ServerCommandEncoder.h"
#include "tests/support/ScopedThreadLocale.h"
#include "tests/support/ServerMessageBuilder.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

using TestWire::Message;

// Converts wide strings to UTF-8 so recorded lines compare as narrow strings.
std::string N(const std::wstring& w)
{
    return Utf8::FromWide(w);
}

// Describes every IClient call as one line.
class RecordingClient : public IClient {
public:
    explicit RecordingClient(IServerApp* app) : app_(app) {}

    void OnApplications(const std::vector<ApplicationInfo>& apps,
                        const std::vector<std::wstring>& categories) override
    {
        out << "Applications";
        for (const auto& a : apps) {
            out << " " << a.id << "/" << a.pid << "/" << N(a.name) << "/" << a.categoryIndex;
        }
        out << " |";
        for (const auto& c : categories) out << " " << N(c);
        out << "\n";
    }
    void OnCurrentApplication(uint32_t id, uint32_t pid, IServerApp* app) override
    {
        // Comparing with the encoder given at construction shows whether the decoder passes its
        // own encoder, some other app, or null.
        out << "CurrentApplication " << id << " " << pid << " "
            << (app == app_ ? "encoder"
                : app       ? "other"
                            : "null")
            << "\n";
    }
    void OnSystemInfo(const std::vector<SystemInfoEntry>& entries) override
    {
        out << "SystemInfo";
        for (const auto& e : entries) out << " " << N(e.name) << "=" << N(e.value);
        out << "\n";
    }
    void OnCurrentStateOverride(uint32_t id) override
    {
        out << "CurrentStateOverride " << id << "\n";
    }
    void OnStateOverrides(const std::vector<StateOverride>& list) override
    {
        out << "StateOverrides";
        for (const auto& o : list) out << " " << o.id << ":" << N(o.name);
        out << "\n";
    }
    void OnMetricList(std::vector<MetricInfo>& metrics,
                      std::map<uint32_t, std::string>& sets) override
    {
        out << "MetricList";
        for (const auto& m : metrics) {
            out << " " << N(m.uri) << "/" << N(m.group) << "/[";
            for (uint32_t s : m.metricSets) out << s << ",";
            out << "]";
        }
        out << " |";
        // std::map iterates by key, so sets print in ascending id order whatever order they had on
        // the wire.
        for (const auto& [id, name] : sets) out << " " << id << ":" << name;
        out << "\n";
    }
    void OnMetricValues(const WireSampleList& samples) override
    {
        out << "MetricValues";
        for (uint32_t i = 0; i < samples.Count(); ++i) {
            // Prints value/minimum/maximum@time#index, the form the "298" cases expect.
            const WireMetricSample s = samples.Sample(i);
            out << " " << s.value << "/" << s.minimum << "/" << s.maximum << "@" << s.timeNs << "#"
                << s.index;
        }
        out << "\n";
    }
    void OnRegion(uint64_t timeNs, const std::string& name, bool begin) override
    {
        out << "Region " << timeNs << " " << name << " " << (begin ? "begin" : "end") << "\n";
    }
    void OnSubscribedMetrics(const std::vector<std::wstring>& uris) override
    {
        out << "SubscribedMetrics";
        for (const auto& u : uris) out << " " << N(u);
        out << "\n";
    }
    void OnAveragingAck() override { out << "AveragingAck\n"; }
    void OnServerMessage(uint32_t level, const std::wstring& text) override
    {
        out << "ServerMessage " << level << " " << N(text) << "\n";
    }
    void OnActionStates(const std::vector<uint64_t>& entries) override
    {
        // Entries print in hex; std::dec then restores decimal for anything written after.
        out << "ActionStates" << std::hex;
        for (uint64_t e : entries) out << " " << e;
        out << std::dec << "\n";
    }
    void OnServerTime(double seconds) override { out << "ServerTime " << seconds << "\n"; }
    void OnTraceData(const void* data, uint32_t size) override
    {
        const auto* b = static_cast<const uint8_t*>(data);
        // Bytes are shown as hex pairs, e.g. 01 02 00 for the three-byte trace case.
        out << "TraceData " << TestWire::Hex(std::vector<uint8_t>(b, b + size)) << "\n";
    }
    void OnOutputFolder(const std::string& folder) override
    {
        out << "OutputFolder " << folder << "\n";
    }

    std::ostringstream out;

private:
    IServerApp* app_;
};

class NullConsumer : public IConsumer {
public:
    // Accepts and discards whatever the encoder sends, so the encoder needs no real transport.
    bool Consume(std::vector<uint8_t>&) override { return true; }
};

// expected is either the exact lines written by RecordingClient or "throws" followed by any lines
// written first.
struct Case {
    const char* name;
    std::vector<uint8_t> message;
    std::string expected;  // the calls made, or "throws"
};

// Both decoders must behave alike: the interceptor only takes codes over.
template <class Decoder> void RunCases(const std::vector<Case>& cases)
{
    // The cases run only if the UTF-8 thread locale can be set; ASSERT stops the helper otherwise.
    ScopedThreadLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.Ok());
    NullConsumer transport;
    ServerCommandEncoder encoder(&transport);
    for (const Case& c : cases) {
        // A fresh client and decoder for each case keep one case's calls out of the next.
        RecordingClient client(&encoder);
        Decoder decoder(&encoder, &client);
        // Copied because Consume takes a non-const reference.
        std::vector<uint8_t> message = c.message;
        std::string result;
        try {
            // Consume must return true for every message it does not reject, ignored codes
            // included.
            EXPECT_TRUE(decoder.Consume(message)) << c.name;
            result = client.out.str();
        } catch (const InvalidBufferFormat& e) {
            EXPECT_STREQ(e.what(), "invalid buffer format") << c.name;
            // Appending the client's output to "throws" turns any call made before the throw into
            // a mismatch.
            result = "throws" + client.out.str();  // no call may precede the throw
        }
        EXPECT_EQ(result, c.expected) << c.name;
    }
}

// Each case builds a message from its code and fields with TestWire::Message, closes it with
// Received(), and gives the exact calls expected.
std::vector<Case> LayoutCases()
{
    // These rows check that a count larger than the fields that follow throws. So does a
    // fixed-size field of the wrong width: a 35-byte sample, a 4-byte action entry, a 4-byte time
    // or a flag written as 4 bytes. A bad last sample rejects the whole message with no call. A
    // duplicate metric set id keeps its first name, and categories become indexes in first-seen
    // order. An invalid byte in message text is dropped, an empty trace field makes no call, and
    // codes the client does not handle are consumed silently.
    return {
        {"291 empty", Message(291).U32(0).U32(0).Received(), "MetricList |\n"},
        {"291 metrics and sets, duplicate set id keeps the first name",
         Message(291)
             .U32(2)
             .Record("m.a", "A", "ms", "", 1, 0, 0, {3})
             .Record("m.b", "B", "", "GPU", 0, 0, 0, {})
             .U32(3)
             .U32(7)
             .Str("seven")
             .U32(3)
             .Str("three")
             .U32(7)
             .Str("again")
             .Received(),
         "MetricList m.a/Main/[3,] m.b/GPU/[] | 3:three 7:seven\n"},
        {"291 ending after the records", Message(291).U32(0).Received(), "throws"},
        {"292 with an empty payload", Message(292).Received(), "AveragingAck\n"},
        {"292 with any payload", Message(292).U32(9).Received(), "AveragingAck\n"},
        {"293", Message(293).U32(2).Str("m.b").Str("m.\xC3\xA9").Received(),
         "SubscribedMetrics m.b m.\xC3\xA9\n"},
        {"293 count beyond payload", Message(293).U32(3).Str("a").Received(), "throws"},
        {"298", Message(298).U32(2).Sample(1, 0, 2, 5, 0).Sample(3, 3, 3, 9, 7).Received(),
         "MetricValues 1/0/2@5#0 3/3/3@9#7\n"},
        {"298 with a 35-byte sample",
         Message(298).U32(1).Raw32(35).RawBytes(std::string(36, 'x').data(), 36).Received(),
         "throws"},
        {"298 whose last sample is 35 bytes",
         Message(298)
             .U32(2)
             .Sample(1, 0, 2, 5, 0)
             .Raw32(35)
             .RawBytes(std::string(36, 'x').data(), 36)
             .Received(),
         "throws"},
        {"300", Message(300).U32(2).U32(1).Str("Wire").U32(2).Str("Flat").Received(),
         "StateOverrides 1:Wire 2:Flat\n"},
        {"301", Message(301).U32(7).Received(), "CurrentStateOverride 7\n"},
        {"301 empty", Message(301).Received(), "throws"},
        {"303", Message(303).U32(2).U64(0x300000000ull).U64(0x100000005ull).Received(),
         "ActionStates 300000000 100000005\n"},
        {"303 with a 4-byte entry", Message(303).U32(1).U32(0).U32(0).Received(), "throws"},
        {"304 categories A, B, A",
         Message(304)
             .U32(3)
             .U32(1)
             .U32(10)
             .Str("one")
             .Str("A")
             .U32(2)
             .U32(20)
             .Str("two")
             .Str("B")
             .U32(3)
             .U32(30)
             .Str("thr\xC3\xA9")
             .Str("A")
             .Received(),
         "Applications 1/10/one/0 2/20/two/1 3/30/thr\xC3\xA9/0 | A B\n"},
        {"304 count near 4 G", Message(304).U32(0xFFFFFFFF).U32(1).Received(), "throws"},
        {"305", Message(305).U32(5).U32(1234).Received(), "CurrentApplication 5 1234 encoder\n"},
        {"305 no application", Message(305).U32(NO_APPLICATION).U32(0xFFFFFFFF).Received(),
         "CurrentApplication 3735882269 4294967295 null\n"},
        {"305 without a pid", Message(305).U32(5).Received(), "throws"},
        {"306", Message(306).U32(1).Str("CPU").Str("x86").Received(), "SystemInfo CPU=x86\n"},
        {"307",
         Message(307)
             .U32(2)
             .Str("Gr\xC3\xBC\xFF\xC3\x9F"
                  "e")
             .Received(),
         "ServerMessage 2 Gr\xC3\xBC\xC3\x9F"
         "e\n"},
        {"310", Message(310).Str(std::string("\x01\x02\x00", 3)).Received(),
         "TraceData 01 02 00\n"},
        {"310 empty field", Message(310).Str("").Received(), ""},
        {"310 empty payload", Message(310).Received(), ""},
        {"310 field larger than the payload", Message(310).Raw32(1000).Raw32(1).Received(),
         "throws"},
        {"316", Message(316).F64(1.5).Received(), "ServerTime 1.5\n"},
        {"316 as a 4-byte field", Message(316).U32(1).Received(), "throws"},
        {"320", Message(320).Str("frame").Flag(1).U64(123).Received(), "Region 123 frame begin\n"},
        {"320 end", Message(320).Str("").Flag(0).U64(5).Received(), "Region 5  end\n"},
        {"320 with a 2-byte flag", Message(320).Str("x").U32(1).U64(5).Received(), "throws"},
        {"322", Message(322).Str("/data/out").Received(), "OutputFolder /data/out\n"},
        {"0 after the handshake", Message(0).U32(1).Received(), ""},
        {"290 after the handshake", Message(290).Received(), ""},
        {"294 client-only code", Message(294).U32(1).Received(), ""},
        {"299", Message(299).Received(), ""},
        {"312", Message(312).Raw32(77).Received(), ""},
        {"313", Message(313).Received(), ""},
        {"315", Message(315).Received(), ""},
        {"400", Message(400).U32(1).Received(), ""},
        {"shorter than a header", std::vector<uint8_t>(10, 0), "throws"},
    };
}

TEST(ClientCommandDecoder, EveryServerLayoutDecodesIntoItsCall)
{
    // The same case list runs against both decoders.
    RunCases<ClientCommandDecoder>(LayoutCases());
}

TEST(ClientCommandInterceptor, DecodesExactlyAsTheBaseDecoder)
{
    // The interceptor must make exactly the base decoder's calls, and throw in exactly the same
    // cases, for every row.
    RunCases<ClientCommandInterceptor>(LayoutCases());
}

}  // namespace
