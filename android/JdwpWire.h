#pragma once
// The opening of the Java Debug Wire Protocol that releases an application waiting for a
// debugger: the handshake both ways, then one command packet (big-endian header).
//
//   offset  size  value  meaning
//   0       4     15     packet length
//   4       4     1      packet id
//   8       1     0      flags (a command)
//   9       1     1      command set (VirtualMachine)
//   10      1     16     command (ReleaseEvents)
//   11      4     0      data
#include <array>
#include <cstddef>
#include <cstdint>

namespace Android::Jdwp {

constexpr char kHandshake[] = "JDWP-Handshake";
constexpr size_t kHandshakeBytes = sizeof(kHandshake) - 1;
static_assert(kHandshakeBytes == 14);

constexpr size_t kPacketBytes = 15;
constexpr size_t kReplyHeaderBytes = 11;  // length, id, flags, error code
constexpr uint32_t kPacketId = 1;
constexpr uint8_t kCommandSetVirtualMachine = 1;
constexpr uint8_t kCommandReleaseEvents = 16;
constexpr int kWaitSeconds = 5;

inline std::array<unsigned char, kPacketBytes> ReleasePacket()
{
    std::array<unsigned char, kPacketBytes> packet{};
    auto putU32 = [&packet](size_t at, uint32_t v) {
        packet[at] = static_cast<unsigned char>(v >> 24);
        packet[at + 1] = static_cast<unsigned char>(v >> 16);
        packet[at + 2] = static_cast<unsigned char>(v >> 8);
        packet[at + 3] = static_cast<unsigned char>(v);
    };
    putU32(0, kPacketBytes);
    putU32(4, kPacketId);
    packet[8] = 0;
    packet[9] = kCommandSetVirtualMachine;
    packet[10] = kCommandReleaseEvents;
    putU32(11, 0);
    return packet;
}

// Connects to "localhost" (IPv4) at the port, checks that the peer answers the handshake with
// the handshake, sends the packet and waits for a reply header. False on any failure,
// including a peer that stays silent for kWaitSeconds.
bool ReleaseApplication(unsigned port);

}  // namespace Android::Jdwp
