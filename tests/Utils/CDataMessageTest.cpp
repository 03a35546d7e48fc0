/*
 * Checks that a new CDataMessage holds a fixed 16-byte header, and that TakeFrame moves one
 * complete frame from the front of a byte buffer into the message. When TakeFrame refuses, both
 * the buffer and the message must stay as they were.
 */
#include "Utils/CDataMessage.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes four 32-bit words low byte first (magic, code, a zero word, the declared length), then
// the payload. The payload may be shorter than the declared length, which the short-payload case
// relies on.
Bytes Frame(uint32_t magic, uint32_t code, uint32_t length, const std::string& payload)
{
    Bytes b;
    for (uint32_t word : {magic, code, 0u, length})
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(word >> (8 * i)));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

constexpr uint32_t kMagic = 0x52435346;

TEST(CDataMessage, NewMessageHoldsEmptyFrameHeader)
{
    EXPECT_EQ(CDataMessage().data, (Bytes{'F', 'S', 'C', 'R', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(CDataMessage, TakeFrame)
{
    const Bytes first = Frame(kMagic, 298, 3, "abc");
    const Bytes second = Frame(kMagic, 290, 0, "");
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    struct Case {
        const char* name;
        Bytes buffer;
        bool taken;
        Bytes frame;  // the message's data when taken
        Bytes rest;   // the buffer afterwards
    };
    // The wrapping case uses 16 + 0xFFFFFFF0 = 2^32, which is 0 in 32 bits, and it must still be
    // refused. The two-frame case must take only the first frame, leaving the second whole in the
    // buffer.
    const Case cases[] = {
        {"15 bytes", Bytes(15, 0), false, {}, Bytes(15, 0)},
        {"other magic", Frame(0x52435347, 1, 0, ""), false, {}, Frame(0x52435347, 1, 0, "")},
        {"short payload", Frame(kMagic, 1, 4, "abc"), false, {}, Frame(kMagic, 1, 4, "abc")},
        {"length that wraps in 32 bits",
         Frame(kMagic, 1, 0xFFFFFFF0u, ""),
         false,
         {},
         Frame(kMagic, 1, 0xFFFFFFF0u, "")},
        {"header only", second, true, second, {}},
        {"two frames", both, true, first, second},
    };
    for (const Case& c : cases) {
        CDataMessage message;
        Bytes buffer = c.buffer;
        EXPECT_EQ(message.TakeFrame(buffer), c.taken) << c.name;
        EXPECT_EQ(buffer, c.rest) << c.name;
        // A refused take must leave the message equal to a fresh one, not half-filled.
        EXPECT_EQ(message.data, c.taken ? c.frame : CDataMessage().data) << c.name;
    }
}

}  // namespace
