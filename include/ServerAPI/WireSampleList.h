#pragma once
// The payload of IRC_METRICVALUES as it lies in a received message: a count field of exactly
// 4 bytes, then that many fields of exactly sizeof(WireMetricSample) bytes. The one reading of
// that layout, for the transport (newest sample time) and the decoder (every sample).
#include <cstddef>
#include <cstdint>

#include "ServerAPI/InvalidBufferFormat.h"
#include "ServerAPI/MessageHeader.h"
#include "ServerAPI/WireBytes.h"

class WireSampleList {
public:
    static constexpr size_t kCountFieldBytes = kFieldSizeBytes + 4;
    static constexpr size_t kSampleFieldBytes = kFieldSizeBytes + sizeof(WireMetricSample);

    // bytes: the start of the list, size: the payload bytes from there on. Throws
    // InvalidBufferFormat unless the count field fits and leaves room for its samples, so
    // that a count from the peer is bounded before anything is allocated for it.
    WireSampleList(const uint8_t* bytes, size_t size)
    {
        if (size < kCountFieldBytes || Wire::LoadU32(bytes) != 4) throw InvalidBufferFormat();
        count_ = Wire::LoadU32(bytes + kFieldSizeBytes);
        if (count_ > (size - kCountFieldBytes) / kSampleFieldBytes) throw InvalidBufferFormat();
        samples_ = bytes + kCountFieldBytes;
    }

    uint32_t Count() const { return count_; }
    // The bytes the whole list takes.
    size_t Bytes() const { return kCountFieldBytes + size_t{count_} * kSampleFieldBytes; }

    // Sample i < Count(); throws InvalidBufferFormat when its field is not exactly a sample.
    WireMetricSample Sample(uint32_t i) const
    {
        const uint8_t* s = SampleBytes(i);
        WireMetricSample w;
        w.value = Wire::LoadF64(s + offsetof(WireMetricSample, value));
        w.minimum = Wire::LoadF64(s + offsetof(WireMetricSample, minimum));
        w.maximum = Wire::LoadF64(s + offsetof(WireMetricSample, maximum));
        w.timeNs = Wire::LoadU64(s + offsetof(WireMetricSample, timeNs));
        w.index = Wire::LoadU32(s + offsetof(WireMetricSample, index));
        return w;
    }

    uint64_t SampleTimeNs(uint32_t i) const
    {
        return Wire::LoadU64(SampleBytes(i) + offsetof(WireMetricSample, timeNs));
    }

private:
    const uint8_t* SampleBytes(uint32_t i) const
    {
        const uint8_t* field = samples_ + size_t{i} * kSampleFieldBytes;
        if (Wire::LoadU32(field) != sizeof(WireMetricSample)) throw InvalidBufferFormat();
        return field + kFieldSizeBytes;
    }

    uint32_t count_ = 0;
    const uint8_t* samples_ = nullptr;
};
