#pragma once
#include "Utils/CThreadMessage.h"

#include <cstdint>
#include <utility>
#include <vector>

// A queued message owning its bytes: a whole protocol frame, header first.
class CDataMessage : public CThreadMessage {
public:
    CDataMessage();  // an empty frame: the magic and three zero words
    explicit CDataMessage(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}

    // Moves the first whole frame (16-byte header + payload) out of the front of `buffer`.
    // False, with nothing changed, when the buffer does not start with a whole valid frame.
    bool TakeFrame(std::vector<uint8_t>& buffer);

    std::vector<uint8_t> data;
};
