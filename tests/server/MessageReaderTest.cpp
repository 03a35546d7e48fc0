/*
 * Checks MessageReader against hand-built messages. Each case builds bytes with the TestWire
 * builder, reads them through one small lambda and compares a text rendering of the result, so a
 * rejected read and a good value are both checked with one string compare. The reader writes its
 * read position back into the message bytes. That is why RunRead takes the bytes by value, and why
 * a second reader over the same vector finds nothing left. Further tests check header validation
 * in the constructor, metric record lists and id/name lists. The wide-text reads depend on a UTF-8
 * thread locale.
 */
#include "server/MessageReader.h"

#include "ServerAPI/InvalidBufferFormat.h"
#include "ServerAPI/WireBytes.h"
#include "config/Utf8.h"
#include "tests/support/ScopedThreadLocale.h"
#include "tests/support/ServerMessageBuilder.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using TestWire::Message;

// Runs one read and describes its result, or "throws: <what>".
using ReadOp = std::function<std::string(MessageReader&)>;

// The message is a copy because reading moves the position stored inside the bytes. The reader is
// built inside the try, so a header the constructor rejects is reported the same way as a rejected
// field. Any exception other than InvalidBufferFormat escapes and fails the test.
std::string RunRead(std::vector<uint8_t> message, const ReadOp& op)
{
    try {
        MessageReader reader(message);
        return op(reader);
    } catch (const InvalidBufferFormat& e) {
        return std::string("throws: ") + e.what();
    }
}

const auto kU32 = [](MessageReader& r) { return std::to_string(r.ReadU32()); };
const auto kString = [](MessageReader& r) {
    std::string s;
    r.ReadString(s);
    // The quotes make an empty string visible as '' in the expected text.
    return "'" + s + "'";
};
const auto kWide = [](MessageReader& r) {
    std::wstring s;
    r.ReadWideString(s);
    // Converting back to UTF-8 lets the expected text be written with the same bytes that went in,
    // and a conversion that stops early shows up as a shorter quoted string.
    return "'" + Utf8::FromWide(s) + "'";
};
const auto kU64List = [](MessageReader& r) {
    std::vector<uint64_t> v;
    r.ReadU64List(v);
    std::string out;
    // Every element, the last one included, is followed by a comma. An empty list renders as ""
    // and the two-element case as "5,1099511627776,".
    for (uint64_t x : v) out += std::to_string(x) + ",";
    return out;
};
const auto kSamples = [](MessageReader& r) {
    const WireSampleList list = r.ReadSampleList();
    std::string out;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const WireMetricSample s = list.Sample(i);
        // std::to_string prints doubles with six decimals, so 1.5 renders as 1.500000.
        out += std::to_string(s.value) + "/" + std::to_string(s.minimum) + "/" +
               std::to_string(s.maximum) + "@" + std::to_string(s.timeNs) + "#" +
               std::to_string(s.index) + ",";
    }
    return out;
};
const auto kPeek = [](MessageReader& r) { return std::to_string(r.PeekSize()); };
const auto kBlob8 = [](MessageReader& r) {
    uint8_t b[8];
    r.ReadBlob(b, sizeof b);
    // A correctly read 8-byte field holding 42 decodes back to 42 through Wire::LoadU64.
    return std::to_string(Wire::LoadU64(b));
};
const auto kEmptyBlob = [](MessageReader& r) {
    r.ReadBlob(nullptr, 0);
    // The remaining count after the zero-length read shows what was consumed. An empty string
    // field is only its 4-byte zero prefix, and the U32(1) field behind it is 4 + 4 = 8 bytes,
    // which gives the expected "8".
    return std::to_string(r.Remaining());
};

TEST(MessageReader, FieldBounds)
{
    // Every malformed case expects this one text: the prefix added by RunRead followed by what()
    // of InvalidBufferFormat.
    const std::string bad = "throws: invalid buffer format";
    struct Case {
        const char* name;
        std::vector<uint8_t> message;
        ReadOp op;
        std::string expected;
    };
    // Each field is a 4-byte size followed by that many bytes. Raw32 and RawBytes write prefixes
    // and payloads separately so that a size can disagree with the data. The 35- and 37-byte
    // sample fields sit one byte either side of the size a Sample field takes. The peek cases show
    // PeekSize reporting the prefix 9 with one byte behind it, and 0 when only four bytes remain.
    const Case cases[] = {
        {"u32 of an empty payload", Message(1).Received(), kU32, bad},
        {"list of an empty payload", Message(1).Received(), kU64List, bad},
        {"u32 field whose prefix says 5", Message(1).Raw32(5).Raw32(7).Raw32(0).Received(), kU32,
         bad},
        {"u32 field cut short", Message(1).Raw32(4).RawBytes("ab", 2).Received(), kU32, bad},
        {"u32 with trailing bytes", Message(1).U32(7).Raw32(99).Received(), kU32, "7"},
        {"string of size 0", Message(1).Str("").Received(), kString, "''"},
        {"string larger than the rest", Message(1).Raw32(100).RawBytes("abc", 3).Received(),
         kString, bad},
        {"string size near 4 GiB", Message(1).Raw32(0xFFFFFFFF).RawBytes("abc", 3).Received(),
         kString, bad},
        {"locale text",
         Message(1)
             .Str("Gr\xC3\xBC\xC3\x9F"
                  "e")
             .Received(),
         kWide,
         "'Gr\xC3\xBC\xC3\x9F"
         "e'"},
        {"locale text ends at an invalid sequence",
         Message(1)
             .Str("ab\xFF"
                  "cd")
             .Received(),
         kWide, "'ab'"},
        {"locale text ends at a truncated sequence", Message(1).Str("ab\xC3").Received(), kWide,
         "'ab'"},
        {"locale text of size 0", Message(1).Str("").Received(), kWide, "''"},
        {"u64 list", Message(1).U32(2).U64(5).U64(1ull << 40).Received(), kU64List,
         "5,1099511627776,"},
        {"u64 list missing an element", Message(1).U32(3).U64(5).U64(6).Received(), kU64List, bad},
        {"u64 list with a count near 4 G", Message(1).U32(0xFFFFFFFF).U64(5).Received(), kU64List,
         bad},
        {"u64 list of 4-byte elements", Message(1).U32(1).U32(5).Raw32(0).Received(), kU64List,
         bad},
        {"samples", Message(1).U32(1).Sample(1.5, 0.5, 2.5, 7, 3).Received(), kSamples,
         "1.500000/0.500000/2.500000@7#3,"},
        {"sample field of 35 bytes",
         Message(1).U32(1).Raw32(35).RawBytes(std::string(35, 'x').data(), 35).Received(), kSamples,
         bad},
        {"sample field of 37 bytes",
         Message(1).U32(1).Raw32(37).RawBytes(std::string(37, 'x').data(), 37).Received(), kSamples,
         bad},
        {"sample count beyond the payload", Message(1).U32(2).Sample(1, 1, 1, 1, 1).Received(),
         kSamples, bad},
        {"peek of an empty payload", Message(1).Received(), kPeek, "0"},
        {"peek with 4 bytes left", Message(1).Raw32(9).Received(), kPeek, "0"},
        {"peek of a field", Message(1).Raw32(9).RawBytes("x", 1).Received(), kPeek, "9"},
        {"8-byte blob", Message(1).U64(42).Received(), kBlob8, "42"},
        {"8-byte blob of a 4-byte field", Message(1).U32(42).Raw32(0).Received(), kBlob8, bad},
        {"empty blob", Message(1).Str("").U32(1).Received(), kEmptyBlob, "8"},
        {"empty blob of a non-empty field", Message(1).U32(1).Received(), kEmptyBlob, bad},
    };
    // The locale is set after the cases are built and matters only for the wide-string reads.
    // ASSERT_TRUE stops the test when C.UTF-8 cannot be set, so the text cases are not reported as
    // mismatches.
    ScopedThreadLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.Ok());
    for (const Case& c : cases) {
        // The case name goes into the failure message, because the loop alone gives no hint which
        // case failed.
        EXPECT_EQ(RunRead(c.message, c.op), c.expected) << c.name;
    }
}

TEST(MessageReader, ReadPositionLivesInHeaderWordThree)
{
    std::vector<uint8_t> message = Message(1).Str("").U32(7).Received();
    MessageReader reader(message);
    std::string s;
    reader.ReadString(s);
    // Offset 12 of the header holds the read position, counted from the start of the payload.
    // After the empty string's 4-byte prefix it is 4; after the following 8-byte u32 field it is
    // 12.
    EXPECT_EQ(Wire::LoadU32(message.data() + 12), 4u);
    EXPECT_EQ(reader.ReadU32(), 7u);
    EXPECT_EQ(Wire::LoadU32(message.data() + 12), 12u);
    // A second reader continues where the first stopped: the payload is consumed.
    MessageReader again(message);
    // The new reader takes its start from the position the first reader stored, so it starts at
    // the end.
    EXPECT_EQ(again.Remaining(), 0u);
    EXPECT_THROW(again.ReadU32(), InvalidBufferFormat);
}

TEST(MessageReader, RejectsMessagesShorterThanHeaderOrPositionPastEnd)
{
    std::vector<uint8_t> shortMessage(15, 0);
    // A 15-byte buffer is one byte short of the 16-byte header, so construction alone must throw.
    EXPECT_THROW(MessageReader{shortMessage}, InvalidBufferFormat);
    std::vector<uint8_t> message = Message(1).U32(1).Received();
    // U32(1) leaves an 8-byte payload. A stored position of 9 points past it and is rejected in
    // the constructor, before any read.
    Wire::StoreU32(message.data() + 12, 9);
    EXPECT_THROW(MessageReader{message}, InvalidBufferFormat);
}

TEST(MessageReader, MetricRecords)
{
    const std::string full256(256, 'u');
    const std::string units32(32, 's');
    std::vector<uint8_t> message =
        Message(1)
            .U32(2)
            .Record("metric.a", "Frame \xC3\xA9", "ms", "", 0xFFFFFFFE, 8, 0x01020304, {3, 7})
            .Record(full256, "n", units32, "GPU", 1, 0, 0, {})
            .Received();
    MessageReader reader(message);
    std::vector<MetricInfo> metrics;
    reader.ReadRecordList(metrics);
    ASSERT_EQ(metrics.size(), 2u);
    const MetricInfo& a = metrics[0];
    EXPECT_EQ(a.uri, L"metric.a");
    EXPECT_EQ(a.name, L"Frame \u00e9");
    EXPECT_EQ(a.units, L"ms");
    // An empty group on the wire is read back as "Main".
    EXPECT_EQ(a.group, L"Main");
    EXPECT_FALSE(a.isPublic);
    EXPECT_TRUE(a.receiving);
    EXPECT_FALSE(a.thirdFlag);
    EXPECT_EQ(a.value1, 8u);
    EXPECT_EQ(a.value2, 0x01020304u);
    EXPECT_EQ(a.metricSets, (std::vector<uint32_t>{3, 7}));
    const MetricInfo& b = metrics[1];
    // The second record's 256-character URI and 32-character units come back whole.
    EXPECT_EQ(b.uri, std::wstring(256, L'u'));
    EXPECT_EQ(b.units, std::wstring(32, L's'));
    EXPECT_EQ(b.group, L"GPU");
    EXPECT_TRUE(b.isPublic);
    EXPECT_TRUE(b.metricSets.empty());
    // Nothing is left after the two records, so the list reader consumes exactly what Record
    // wrote, including the empty set list.
    EXPECT_EQ(reader.Remaining(), 0u);
}

TEST(MessageReader, IdNameList)
{
    ScopedThreadLocale utf8("C.UTF-8");
    std::vector<uint8_t> message =
        Message(1).U32(2).U32(1).Str("Wire").U32(0xFFFFFFFE).Str("").Received();
    MessageReader reader(message);
    std::vector<StateOverride> list;
    reader.ReadIdNameList(list);
    ASSERT_EQ(list.size(), 2u);
    // Ids are read as 32-bit words and stored signed, so 0xFFFFFFFE comes back as -2.
    EXPECT_EQ(list[0].id, 1);
    EXPECT_EQ(list[0].name, L"Wire");
    EXPECT_EQ(list[1].id, -2);
    EXPECT_EQ(list[1].name, L"");
}

}  // namespace
