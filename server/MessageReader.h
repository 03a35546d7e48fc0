#pragma once
// Reads the size-prefixed fields of a received message. The read position lives in header
// word 3 of the message itself, so a message decodes once unless that word is reset.
// Every size and count from the peer is checked against the bytes remaining before anything
// is allocated; a field that does not fit throws InvalidBufferFormat.
#include "ServerAPI/MessageHeader.h"
#include "ServerAPI/ServerTypes.h"
#include "ServerAPI/WireSampleList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class MessageReader {
public:
    // Throws when the message is shorter than its header or its read position is past the end.
    explicit MessageReader(std::vector<uint8_t>& message);

    uint32_t Code() const;
    size_t Remaining() const { return payloadSize_ - pos_; }

    // Size prefix of the next field, not consumed; 0 when no more than 4 bytes remain.
    uint32_t PeekSize() const;
    void ReadBlob(void* destination, size_t expectedSize);
    uint32_t ReadU32();
    uint64_t ReadU64();  // one 8-byte block
    double ReadF64();    // one 8-byte block
    bool ReadFlag();     // one 1-byte block, true when not 0
    void ReadString(std::string& out);
    void ReadWideString(std::wstring& out);  // locale multibyte form
    void ReadUtf8String(std::wstring& out);

    // Consumes one field of any size; the bytes stay valid while the message lives.
    const uint8_t* ReadField(uint32_t& size);

    // A u32 count whose elements take at least minElementBytes each must fit in what remains.
    uint32_t ReadCount(size_t minElementBytes);

    void ReadRecordList(std::vector<MetricInfo>& out);
    void ReadIdNameList(std::vector<StateOverride>& out);
    void ReadU64List(std::vector<uint64_t>& out);
    WireSampleList ReadSampleList();  // read in place: valid while the message is

    [[noreturn]] static void Fail();

private:
    const uint8_t* Payload() const { return message_.data() + kMessageHeaderBytes; }
    // Checks that a field of exactly `size` bytes follows, returns its bytes and consumes it.
    const uint8_t* Take(size_t size);
    void Advance(size_t bytes);

    std::vector<uint8_t>& message_;
    size_t payloadSize_;
    size_t pos_;
};
