#pragma once
#include <cstdint>

// Receiver of trace-capture blocks; the bytes live only during the call.
class ITraceListener {
public:
    virtual ~ITraceListener() = default;
    virtual void OnTraceData(const void* data, uint32_t length) = 0;
};
