#pragma once
// The 16-byte header that starts every message exchanged with the measurement server.
#include <cstddef>
#include <cstdint>

struct MessageHeader {
    uint32_t magic;     // kMessageMagic
    uint32_t code;      // a CommandCode
    uint32_t reserved;  // 0 when sent
    uint32_t length;    // payload bytes; while building or decoding, the write or read position
};
static_assert(sizeof(MessageHeader) == 16);

constexpr uint32_t kMessageMagic = 0x52435346;  // "FSCR" in stream order
constexpr size_t kMessageHeaderBytes = sizeof(MessageHeader);
// Larger payloads from a peer are treated as a broken connection, never allocated.
constexpr uint64_t kMaxPayloadBytes = 256ull << 20;
