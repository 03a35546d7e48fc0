#pragma once
// Builds protocol messages byte by byte for tests, fuzz seeds and benchmarks. Written apart
// from the client's MessageWriter so that a fault there is not mirrored here.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace TestWire {

class Message {
public:
    explicit Message(uint32_t code)
    {
        Raw32(0x52435346);
        Raw32(code);
        Raw32(0);
        Raw32(0);
    }

    Message& Raw32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Message& Raw64(uint64_t v)
    {
        Raw32(static_cast<uint32_t>(v));
        return Raw32(static_cast<uint32_t>(v >> 32));
    }
    Message& RawBytes(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
        return *this;
    }
    // A field: size prefix, then the bytes.
    Message& Field(const void* p, size_t n)
    {
        Raw32(static_cast<uint32_t>(n));
        return RawBytes(p, n);
    }
    Message& Str(const std::string& s) { return Field(s.data(), s.size()); }
    Message& U32(uint32_t v)
    {
        Raw32(4);
        return Raw32(v);
    }
    Message& U64(uint64_t v)
    {
        Raw32(8);
        return Raw64(v);
    }
    Message& F64(double d)
    {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return U64(bits);
    }
    Message& Flag(uint8_t b) { return Field(&b, 1); }
    Message& Sample(double value, double min, double max, uint64_t timeNs, uint32_t index)
    {
        Raw32(36);
        for (double d : {value, min, max}) {
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            Raw64(bits);
        }
        Raw64(timeNs);
        return Raw32(index);
    }
    // A 949-byte metric record followed by its list of metric-set ids.
    Message& Record(const std::string& uri, const std::string& name, const std::string& units,
                    const std::string& group, uint32_t publicFlags, uint32_t value1,
                    uint32_t value2, std::initializer_list<uint32_t> sets)
    {
        uint8_t r[949] = {};
        std::memcpy(r, uri.data(), std::min<size_t>(uri.size(), 256));
        std::memcpy(r + 256, name.data(), std::min<size_t>(name.size(), 384));
        std::memcpy(r + 640, units.data(), std::min<size_t>(units.size(), 32));
        std::memcpy(r + 672, group.data(), std::min<size_t>(group.size(), 136));
        for (int i = 0; i < 4; ++i) {
            r[808 + i] = static_cast<uint8_t>(publicFlags >> (8 * i));
            r[812 + i] = static_cast<uint8_t>(value1 >> (8 * i));
            r[817 + i] = static_cast<uint8_t>(value2 >> (8 * i));
        }
        Field(r, sizeof r);
        U32(static_cast<uint32_t>(sets.size()));
        for (uint32_t s : sets) U32(s);
        return *this;
    }

    // The finished message, header word 3 holding the payload length.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out = bytes_;
        const auto n = static_cast<uint32_t>(out.size() - 16);
        for (int i = 0; i < 4; ++i) out[12 + i] = static_cast<uint8_t>(n >> (8 * i));
        return out;
    }
    // As the transport hands it to the decoder: word 3 reset to 0 (the read position).
    std::vector<uint8_t> Received() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

inline std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

}  // namespace TestWire
