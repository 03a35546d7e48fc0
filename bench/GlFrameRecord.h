#pragma once
// The file in which gl_frame_recorder keeps one frame of a program's GL calls and gl_frame_replay
// reads it: the magic, then records of an operation code followed by its fields, little-endian
// as this machine writes them (the file never leaves it). Before kFrameStart: the state the
// frame starts from (viewport, matrices, switches, the live textures and buffers with their
// contents); between kFrameStart and kFrameEnd: the frame's calls in their order.
#include <cstdint>
#include <cstring>
#include <vector>

namespace GlFrame {

constexpr char kMagic[8] = {'V', 'X', 'G', 'L', 'F', 'R', 'M', '1'};

enum class Op : uint32_t {
    kViewport = 1,        // i32 x, y, width, height
    kMatrixMode,          // u32 mode
    kLoadIdentity,        //
    kOrtho,               // f64 left, right, bottom, top, near, far
    kLoadMatrix,          // f64[16]
    kEnable,              // u32 capability
    kDisable,             // u32 capability
    kBlendFunc,           // u32 source, destination
    kClearColor,          // f32 r, g, b, a
    kClear,               // u32 mask
    kScissor,             // i32 x, y, width, height
    kEnableClientState,   // u32 array
    kDisableClientState,  // u32 array
    kBindTexture,         // u32 target, name
    kTexImage2D,          // u32 target, level, internal format, width, height, border, format,
                          // type; blob pixels (empty: none)
    kTexParameter,        // u32 target, name, value
    kTexEnv,              // u32 target, name, value
    kDeleteTexture,       // u32 name
    kBindBuffer,          // u32 target, name
    kBufferData,          // u32 target, usage; u64 size; blob contents (empty: none)
    kBufferSubData,       // u32 target; u64 offset; blob contents
    kDeleteBuffer,        // u32 name
    kArrayPointer,        // u32 array (the client state), size, type, stride; u64 offset into
                          // the bound buffer
    kDrawArrays,          // u32 mode, first, count, client arrays (a bit per array: vertex 1,
                          // texture coordinates 2, colour 4); when not 0: blob of their bytes,
                          // then per array in that order u32 size, type, stride; u64 offset
    kFrameStart,
    kFrameEnd,
};

// Appends fields and records to a byte vector.
class Writer {
public:
    std::vector<uint8_t> bytes;

    Writer() { Raw(kMagic, sizeof kMagic); }
    Writer& Code(Op op) { return U32(uint32_t(op)); }
    Writer& U32(uint32_t v) { return Raw(&v, sizeof v); }
    Writer& I32(int32_t v) { return Raw(&v, sizeof v); }
    Writer& U64(uint64_t v) { return Raw(&v, sizeof v); }
    Writer& F32(float v) { return Raw(&v, sizeof v); }
    Writer& F64(double v) { return Raw(&v, sizeof v); }
    Writer& Blob(const void* data, uint64_t size)
    {
        U64(data ? size : 0);
        return data ? Raw(data, size) : *this;
    }
    Writer& Raw(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return *this;
    }
};

// Reads fields in order; a read past the end marks the reader failed and gives zeros.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size)
    {
        ok_ = size >= sizeof kMagic && std::memcmp(data, kMagic, sizeof kMagic) == 0;
        at_ = sizeof kMagic;
    }
    bool Ok() const { return ok_; }
    bool AtEnd() const { return at_ >= size_; }
    Op Code() { return Op(U32()); }
    uint32_t U32() { return Get<uint32_t>(); }
    int32_t I32() { return Get<int32_t>(); }
    uint64_t U64() { return Get<uint64_t>(); }
    float F32() { return Get<float>(); }
    double F64() { return Get<double>(); }
    // The blob's bytes where they lie in the file, and their count.
    const uint8_t* Blob(uint64_t& size)
    {
        size = U64();
        if (!ok_ || size > size_ - at_) {
            ok_ = false;
            size = 0;
            return nullptr;
        }
        const uint8_t* p = data_ + at_;
        at_ += size;
        return size ? p : nullptr;
    }

private:
    template <typename T> T Get()
    {
        T v{};
        if (!ok_ || size_ - at_ < sizeof v) {
            ok_ = false;
            return v;
        }
        std::memcpy(&v, data_ + at_, sizeof v);
        at_ += sizeof v;
        return v;
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = false;
};

}  // namespace GlFrame
