#include "Utils/CDataMessage.h"

#include "ServerAPI/MessageHeader.h"

namespace {

uint32_t ReadU32LE(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

CDataMessage::CDataMessage() : data(kMessageHeaderBytes, 0)
{
    for (int i = 0; i < 4; ++i) data[i] = uint8_t(kMessageMagic >> (8 * i));
}

bool CDataMessage::TakeFrame(std::vector<uint8_t>& buffer)
{
    if (buffer.size() < kMessageHeaderBytes) return false;
    if (ReadU32LE(buffer.data()) != kMessageMagic) return false;
    // 64-bit sum: a length near 4 GiB must not wrap to a small frame.
    const uint64_t frameBytes = uint64_t(kMessageHeaderBytes) + ReadU32LE(buffer.data() + 12);
    if (buffer.size() < frameBytes) return false;
    const auto end = buffer.begin() + static_cast<std::ptrdiff_t>(frameBytes);
    data.assign(buffer.begin(), end);
    buffer.erase(buffer.begin(), end);
    return true;
}
