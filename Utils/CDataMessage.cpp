/*
 * Builds frame messages: the default one holds only a header carrying the magic, and TakeFrame
 * cuts the first complete frame, the header plus its declared payload length, from the front of a
 * receive buffer.
 */
#include "Utils/CDataMessage.h"

#include "ServerAPI/MessageHeader.h"
#include "ServerAPI/WireBytes.h"

CDataMessage::CDataMessage() : data(kMessageHeaderBytes, 0)
{
    Wire::StoreU32(data.data(), kMessageMagic);
}

bool CDataMessage::TakeFrame(std::vector<uint8_t>& buffer)
{
    if (buffer.size() < kMessageHeaderBytes) return false;
    if (Wire::LoadU32(buffer.data()) != kMessageMagic) return false;
    // 64-bit sum: a length near 4 GiB must not wrap to a small frame.
    const uint64_t frameBytes =
        uint64_t(kMessageHeaderBytes) + Wire::LoadU32(buffer.data() + kMessageLengthOffset);
    // A frame whose payload has not fully arrived stays in the buffer for a later call.
    if (buffer.size() < frameBytes) return false;
    const auto end = buffer.begin() + static_cast<std::ptrdiff_t>(frameBytes);
    data.assign(buffer.begin(), end);
    buffer.erase(buffer.begin(), end);
    return true;
}
