/*
 * Tests that a server command encoder turns each command call into one exact byte message handed
 * to an IConsumer, compared as spaced hex text built with TestWire::Hex. A RecordingConsumer
 * stands in for the transport, keeping a copy of every message and answering with a fixed accept
 * flag. Each test builds a fresh consumer and encoder, so message counts start at zero. Text
 * fields depend on the thread locale, so the tests pin it with ScopedThreadLocale before encoding.
 */
#include "server/ConnectionAddress.h"
#include "server/ServerCommandInterceptor.h"
#include "tests/support/ScopedThreadLocale.h"
#include "tests/support/ServerMessageBuilder.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Keeps every message and returns accept, so tests can see both what was sent and how the encoder
// reacts to a refusal.
class RecordingConsumer : public IConsumer {
public:
    bool Consume(std::vector<uint8_t>& message) override
    {
        // Stores a copy, so later changes to the caller's buffer do not alter what the test
        // compares.
        messages.push_back(message);
        return accept;
    }
    std::vector<std::vector<uint8_t>> messages;
    bool accept = true;
};

// "46 53 43 52" magic, the code, 0, then the payload length: the header of every message.
std::string Header(const char* code, const char* length)
{
    // The code and length are passed as spaced hex, so "08 00 00 00" means a payload of 8 bytes,
    // written low byte first.
    return std::string("46 53 43 52 ") + code + " 00 00 00 00 00 00 " + length;
}

TEST(ServerCommandEncoder, EveryCommandIsByteExact)
{
    struct Case {
        const char* name;
        std::function<void(ServerCommandEncoder&)> op;
        std::string expected;
    };
    // Each payload starts with a length prefix. For SelectApplication, 0x10 is 16 bytes: two
    // prefixed ints, with 1234 written as "d2 04". The "--x" argument adds no bytes.
    const Case cases[] = {
        {"PerformAction(0) pause", [](auto& e) { e.PerformAction(0); },
         Header("2f 01", "08 00 00 00") + " 04 00 00 00 02 00 00 00"},
        {"PerformAction(1) next_frame", [](auto& e) { e.PerformAction(1); },
         Header("2f 01", "08 00 00 00") + " 04 00 00 00 03 00 00 00"},
        {"PerformAction(2) capture_frame", [](auto& e) { e.PerformAction(2); },
         Header("2f 01", "08 00 00 00") + " 04 00 00 00 00 00 00 00"},
        {"PerformAction(3) capture_trace", [](auto& e) { e.PerformAction(3); },
         Header("2f 01", "08 00 00 00") + " 04 00 00 00 01 00 00 00"},
        {"PerformAction(5) create_preview", [](auto& e) { e.PerformAction(5); },
         Header("2f 01", "08 00 00 00") + " 04 00 00 00 05 00 00 00"},
        {"PerformAction(9) unknown", [](auto& e) { e.PerformAction(9); },
         Header("2f 01", "00 00 00 00")},
        {"SelectApplication(7, 1234)", [](auto& e) { e.SelectApplication(7, 1234, L"--x"); },
         Header("31 01", "10 00 00 00") + " 04 00 00 00 07 00 00 00 04 00 00 00 d2 04 00 00"},
        {"SetSubscriptions({})", [](auto& e) { e.SetSubscriptions({}); },
         Header("25 01", "08 00 00 00") + " 04 00 00 00 00 00 00 00"},
        {"SetSubscriptions(frame number)",
         [](auto& e) { e.SetSubscriptions({L"metric.dx.frame_number"}); },
         Header("25 01", "22 00 00 00") + " 04 00 00 00 01 00 00 00 16 00 00 00 " +
             TestWire::Hex({'m', 'e', 't', 'r', 'i', 'c', '.', 'd', 'x', '.', 'f',
                            'r', 'a', 'm', 'e', '_', 'n', 'u', 'm', 'b', 'e', 'r'})},
        {"SetSubscriptions(non-ASCII, empty)",
         [](auto& e) {
             // Under UTF-8, the character here becomes "c3 a9" with a count of 2, and the empty
             // string is a length of 0 with no data. Together with the list count of 2 this makes
             // 0x12, which is 18 bytes.
             e.SetSubscriptions({L"\u00e9", L""});
         },
         Header("25 01", "12 00 00 00") + " 04 00 00 00 02 00 00 00 02 00 00 00 c3 a9 00 00 00 00"},
        {"SelectMetricSet(3)", [](auto& e) { e.SelectMetricSet(3); },
         Header("41 01", "08 00 00 00") + " 04 00 00 00 03 00 00 00"},
        {"SetLogOutput(true, false)", [](auto& e) { e.SetLogOutput(true, false); },
         Header("35 01", "08 00 00 00") + " 04 00 00 00 01 00 00 00"},
        {"SetLogOutput(false, true)", [](auto& e) { e.SetLogOutput(false, true); },
         Header("35 01", "08 00 00 00") + " 04 00 00 00 00 00 01 00"},
        {"SetAveragingInterval(20000)", [](auto& e) { e.SetAveragingInterval(20000); },
         Header("24 01", "0c 00 00 00") + " 08 00 00 00 e8 03 00 00 20 4e 00 00"},
        {"SetSamplingInterval(1000)", [](auto& e) { e.SetSamplingInterval(1000); },
         Header("26 01", "08 00 00 00") + " 04 00 00 00 e8 03 00 00"},
        {"SelectStateOverride(5)", [](auto& e) { e.SelectStateOverride(5); },
         Header("2d 01", "08 00 00 00") + " 04 00 00 00 05 00 00 00"},
        {"SetVoltageFile(empty)", [](auto& e) { e.SetVoltageFile(L""); },
         Header("27 01", "04 00 00 00") + " 00 00 00 00"},
        {"SetCurrentFile(/t\u00e9 with a surrogate dropped)",
         [](auto& e) { e.SetCurrentFile(std::wstring(L"/t\u00e9") + wchar_t(0xD800)); },
         Header("28 01", "08 00 00 00") + " 04 00 00 00 2f 74 c3 a9"},
        {"SetCaptureFrameCount(3)", [](auto& e) { e.SetCaptureFrameCount(3); },
         Header("29 01", "08 00 00 00") + " 04 00 00 00 03 00 00 00"},
        {"EnableFineGrained(true)", [](auto& e) { e.EnableFineGrained(true); },
         Header("3a 01", "08 00 00 00") + " 04 00 00 00 01 00 00 00"},
        {"EnableFineGrained(false)", [](auto& e) { e.EnableFineGrained(false); },
         Header("3a 01", "08 00 00 00") + " 04 00 00 00 00 00 00 00"},
        {"SetStringOption(abc, 5)", [](auto& e) { e.SetStringOption("abc", 5); },
         Header("37 01", "0f 00 00 00") + " 04 00 00 00 05 00 00 00 03 00 00 00 61 62 63"},
        {"SetPlatformOption(2)", [](auto& e) { e.SetPlatformOption(2); },
         Header("2e 01", "08 00 00 00") + " 04 00 00 00 02 00 00 00"},
    };
    // Wide strings are expected in UTF-8 form. If the locale cannot be set, ASSERT_TRUE stops the
    // test rather than comparing against the wrong bytes.
    ScopedThreadLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.Ok());
    // PerformAction maps its argument rather than copying it (0 to 2, 1 to 3, 2 to 0, 3 to 1, 5 to
    // 5). An unknown 9 still sends a header, with payload length 0.
    for (const Case& c : cases) {
        RecordingConsumer consumer;
        ServerCommandInterceptor encoder(&consumer);
        c.op(encoder);
        // Exactly one message per call. ASSERT stops before messages[0] is read when none was
        // sent.
        ASSERT_EQ(consumer.messages.size(), 1u) << c.name;
        EXPECT_EQ(TestWire::Hex(consumer.messages[0]), c.expected) << c.name;
    }
}

TEST(ServerCommandEncoder, LocaleTextStopsAtTheFirstUnencodableCharacter)
{
    // In the "C" locale, é has no encoding, so the output keeps only "ab" (length 2, and payload
    // 0x0e, which is 14 bytes) and drops the rest, including "cd".
    ScopedThreadLocale ascii("C");
    RecordingConsumer consumer;
    ServerCommandEncoder encoder(&consumer);
    encoder.SetSubscriptions({L"ab\u00e9cd"});
    ASSERT_EQ(consumer.messages.size(), 1u);
    EXPECT_EQ(TestWire::Hex(consumer.messages[0]),
              Header("25 01", "0e 00 00 00") + " 04 00 00 00 01 00 00 00 02 00 00 00 61 62");
}

TEST(ServerCommandEncoder, SendsNothingItselfAndIgnoresRefusals)
{
    RecordingConsumer consumer;
    // Refusing every message shows the encoder neither retries nor suppresses later sends.
    consumer.accept = false;  // a disconnected transport
    ServerCommandEncoder encoder(&consumer);
    ConnectionAddress address{L"s", L"h", L"p", L"t"};
    // The application list, connect and query calls return false or do nothing here, and send no
    // message.
    EXPECT_FALSE(encoder.OnApplicationList({}));
    encoder.ConnectApplication(address);
    EXPECT_FALSE(encoder.GetApplicationAddress(address));
    // A failed GetApplicationAddress leaves the caller's address unchanged.
    EXPECT_EQ(address.host, L"h");
    EXPECT_FALSE(encoder.IsApplicationConnection());
    EXPECT_TRUE(consumer.messages.empty());
    // A refused message is still counted once and raises no error.
    encoder.SetSamplingInterval(1);
    EXPECT_EQ(consumer.messages.size(), 1u);
}

}  // namespace
