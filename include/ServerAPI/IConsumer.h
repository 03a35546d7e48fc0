#pragma once
#include <cstdint>
#include <vector>

// Receiver of one whole message (header and payload). Incoming messages arrive with header
// word 3 set to 0: readers use it as their read position and advance it in place.
class IConsumer {
public:
    // Returns false when the message is refused.
    virtual bool Consume(std::vector<uint8_t>& message) = 0;

protected:
    ~IConsumer() = default;
};
