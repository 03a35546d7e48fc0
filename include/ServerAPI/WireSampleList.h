#pragma once
// The payload of IRC_METRICVALUES as it lies in a received message: a count field of exactly
// 4 bytes, then that many fields of exactly sizeof(WireMetricSample) bytes. The one reading of
// that layout, for the transport (newest sample time) and the decoder (every sample): samples
// are read where they lie, so that a large batch is never copied whole.
#include "ServerAPI/InvalidBufferFormat.h"
#include "ServerAPI/MessageHeader.h"
#include "ServerAPI/ServerTypes.h"
#include "ServerAPI/WireBytes.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

class WireSampleList {
public:
    static constexpr size_t kCountFieldBytes = kFieldSizeBytes + 4;
    static constexpr size_t kSampleFieldBytes = kFieldSizeBytes + sizeof(WireMetricSample);

    // bytes: the start of the list, size: the payload bytes from there on; they must outlive
    // the list. Throws InvalidBufferFormat unless the count field fits, leaves room for its
    // samples (a count from the peer is bounded before anything is allocated for it) and every
    // sample field is exactly a sample: a misfit is found before any sample is used.
    WireSampleList(const uint8_t* bytes, size_t size)
    {
        if (size < kCountFieldBytes || Wire::LoadU32(bytes) != 4) throw InvalidBufferFormat();
        count_ = Wire::LoadU32(bytes + kFieldSizeBytes);
        if (count_ > (size - kCountFieldBytes) / kSampleFieldBytes) throw InvalidBufferFormat();
        samples_ = bytes + kCountFieldBytes;
        for (uint32_t i = 0; i < count_; ++i) {
            if (Wire::LoadU32(samples_ + size_t{i} * kSampleFieldBytes) != sizeof(WireMetricSample))
                throw InvalidBufferFormat();
        }
    }
    // The same on bytes the list may overwrite (see RewriteAsMetricSamples).
    WireSampleList(uint8_t* bytes, size_t size)
        : WireSampleList(static_cast<const uint8_t*>(bytes), size)
    {
        writable_ = bytes;
    }

    // Decoded samples laid out as a received list is (for callers that made them up).
    static std::vector<uint8_t> Encode(const std::vector<WireMetricSample>& samples)
    {
        std::vector<uint8_t> bytes(kCountFieldBytes + samples.size() * kSampleFieldBytes);
        Wire::StoreU32(bytes.data(), 4);
        Wire::StoreU32(bytes.data() + kFieldSizeBytes, static_cast<uint32_t>(samples.size()));
        uint8_t* field = bytes.data() + kCountFieldBytes;
        for (const WireMetricSample& w : samples) {
            Wire::StoreU32(field, sizeof(WireMetricSample));
            uint8_t* s = field + kFieldSizeBytes;
            Wire::StoreF64(s + offsetof(WireMetricSample, value), w.value);
            Wire::StoreF64(s + offsetof(WireMetricSample, minimum), w.minimum);
            Wire::StoreF64(s + offsetof(WireMetricSample, maximum), w.maximum);
            Wire::StoreU64(s + offsetof(WireMetricSample, timeNs), w.timeNs);
            Wire::StoreU32(s + offsetof(WireMetricSample, index), w.index);
            field += kSampleFieldBytes;
        }
        return bytes;
    }

    uint32_t Count() const { return count_; }
    // The bytes the whole list takes.
    size_t Bytes() const { return kCountFieldBytes + size_t{count_} * kSampleFieldBytes; }

    // Sample i < Count().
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

    // Turns the list, where it lies, into Count() samples in the buffers' form (base and time
    // 0), so that a large batch handed on whole costs no second copy of its samples. Null
    // when the list lies in bytes it may not overwrite. Sample() is void afterwards.
    MetricSample* RewriteAsMetricSamples() const
    {
        // Sample i goes where field i begins, moved down to the alignment into the count
        // field; each field is read out before its place is written, and no write reaches a
        // field not yet read.
        static_assert(sizeof(MetricSample) <= kSampleFieldBytes);
        static_assert(kCountFieldBytes >= alignof(MetricSample) - 1);
        if (!writable_) return nullptr;
        uint8_t* first = writable_ + kCountFieldBytes;
        first -= reinterpret_cast<uintptr_t>(first) % alignof(MetricSample);
        for (uint32_t i = 0; i < count_; ++i) {
            const WireMetricSample w = Sample(i);
            new (first + size_t{i} * sizeof(MetricSample))
                MetricSample{w.minimum, w.maximum, w.value, 0, 0};
        }
        return std::launder(reinterpret_cast<MetricSample*>(first));
    }

private:
    const uint8_t* SampleBytes(uint32_t i) const
    {
        return samples_ + size_t{i} * kSampleFieldBytes + kFieldSizeBytes;
    }

    uint32_t count_ = 0;
    const uint8_t* samples_ = nullptr;
    uint8_t* writable_ = nullptr;  // the list's start, when it may be overwritten
};
