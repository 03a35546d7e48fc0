/*
 * Decodes uncompressed and run-length TGA data, from a memory block or a file, into the RGBA
 * buffer a TgaImage holds. The pixels exist only while the image is acquired: the first Acquire
 * decodes, each Acquire adds to a count, and the Release that brings the count to zero frees the
 * buffer. Decode checks the header and bounds the pixel count by the data size before allocating.
 * It then converts each pixel and flips the rows. Any failure throws a catalogued loader error.
 */
#include "ui/TgaImage.h"

#include "config/MessageCatalogue.h"
#include "config/OrvException.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

// Builds the loader exception from the catalogue entry's key, spelled out as text, and from the
// entry itself.
#define IMGLOADER_ERROR(key)                                                                       \
    OrvException<Config::String&>("g_strOrv.imgloader." #key, *g_strOrv.imgloader.key)

namespace UI {
namespace {

constexpr size_t kHeaderBytes = 18;
constexpr size_t kSignatureBytes = 12;
// The first 12 header bytes must equal one of these two rows exactly.
constexpr uint8_t kUncompressedSignature[kSignatureBytes] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kRunLengthSignature[kSignatureBytes] = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr size_t kWidthOffset = 12;
constexpr size_t kHeightOffset = 14;
constexpr size_t kDepthOffset = 16;
constexpr unsigned kRunPacketFlag = 128;
constexpr size_t kMaxPixelsPerPacket = 128;

// A little-endian 16-bit field: the bytes 0x34, 0x12 give 0x1234.
uint32_t ReadLe16(const uint8_t* p)
{
    return p[0] | (p[1] << 8);
}

// Appends one file pixel (blue, green, red[, alpha]) as red, green, blue, alpha; a 24-bit
// pixel becomes opaque, since the renderer always reads 4 bytes per pixel.
void AppendPixel(std::vector<uint8_t>& out, const uint8_t* src, size_t bytesPerPixel)
{
    out.push_back(src[2]);
    out.push_back(src[1]);
    out.push_back(src[0]);
    out.push_back(bytesPerPixel == 4 ? src[3] : 255);
}

void FlipRows(std::vector<uint8_t>& pixels, uint32_t width, uint32_t height)
{
    const size_t stride = size_t(width) * 4;
    // Row i swaps with row height - 1 - i; with an odd height the middle row stays put.
    for (uint32_t i = 0; i < height / 2; ++i) {
        uint8_t* a = pixels.data() + i * stride;
        uint8_t* b = pixels.data() + (height - 1 - i) * stride;
        std::swap_ranges(a, a + stride, b);
    }
}

// Packets start right after the 18-byte header. A header byte of 128 or more repeats one pixel
// header - 127 times: 131 gives 4 copies of the next bytesPerPixel bytes. A smaller header byte is
// followed by header + 1 literal pixels: 5 gives 6.
void DecodeRunLength(std::vector<uint8_t>& out, const uint8_t* data, size_t size,
                     uint64_t pixelCount, size_t bytesPerPixel)
{
    size_t pos = kHeaderBytes;
    uint64_t decoded = 0;
    for (;;) {
        const unsigned header = data[pos++];
        const bool run = header >= kRunPacketFlag;
        const uint64_t count = run ? header - (kRunPacketFlag - 1) : header + 1;
        const size_t bytes = run ? bytesPerPixel : count * bytesPerPixel;
        decoded += count;
        // A packet that overruns the image or the data is rejected before any of its pixels are
        // read. pos never passes size, so size - pos cannot wrap.
        if (decoded > pixelCount || bytes > size - pos) throw IMGLOADER_ERROR(corrupted_tga);
        for (uint64_t i = 0; i < count; ++i)
            AppendPixel(out, data + pos + (run ? 0 : i * bytesPerPixel), bytesPerPixel);
        pos += bytes;
        if (decoded == pixelCount) return;
        // The data has run out while pixels are still owed. The check comes before the next header
        // byte is read, so that read stays in range.
        if (pos >= size) throw IMGLOADER_ERROR(corrupted_tga);
    }
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

void TgaImage::Acquire()
{
    // A decode that throws leaves count_ unchanged, so the next Acquire tries again.
    if (count_ == 0) {
        if (path_)
            DecodeFile();
        else
            Decode(data_, size_);
    }
    ++count_;
}

void TgaImage::Release()
{
    // Extra releases at zero are ignored. Swapping with an empty vector gives back the buffer's
    // capacity, which clear would keep.
    if (count_ == 0 || --count_ > 0) return;
    std::vector<uint8_t>().swap(pixels_);
}

void TgaImage::DecodeFile()
{
    // The unique_ptr closes the file on every throw below.
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path_, "r"));
    if (!file) throw IMGLOADER_ERROR(open_file_error);
    // A folder opens too, and its end offset is no size: reading it would allocate that much.
    struct stat info;
    if (fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode))
        throw IMGLOADER_ERROR(file_read_fail);
    if (std::fseek(file.get(), 0, SEEK_END) != 0) throw IMGLOADER_ERROR(file_read_fail);
    const long length = std::ftell(file.get());
    if (length == 0) throw IMGLOADER_ERROR(file_empty);
    if (length < 0) throw IMGLOADER_ERROR(file_read_fail);
    std::rewind(file.get());
    std::vector<uint8_t> buffer(size_t(length), 0);
    if (std::fread(buffer.data(), 1, buffer.size(), file.get()) < buffer.size())
        throw IMGLOADER_ERROR(file_read_fail);
    // The file is closed before decoding, so it is not held open while the pixels are converted.
    file.reset();
    Decode(buffer.data(), buffer.size());
}

void TgaImage::Decode(const uint8_t* data, size_t size)
{
    // At least one byte beyond the 18-byte header is required.
    if (size <= kHeaderBytes) throw IMGLOADER_ERROR(corrupted_tga);
    width_ = ReadLe16(data + kWidthOffset);
    height_ = ReadLe16(data + kHeightOffset);
    const unsigned depth = data[kDepthOffset];
    if (width_ == 0 || height_ == 0 || (depth != 24 && depth != 32))
        throw IMGLOADER_ERROR(bad_bpp_size);

    const size_t bytesPerPixel = depth / 8;
    // Computed in 64 bits, so the products with bytes per pixel and with 4 below do not wrap.
    const uint64_t pixelCount = uint64_t(width_) * height_;
    const size_t remaining = size - kHeaderBytes;
    const bool runLength = std::memcmp(data, kRunLengthSignature, kSignatureBytes) == 0;
    if (!runLength && std::memcmp(data, kUncompressedSignature, kSignatureBytes) != 0)
        throw IMGLOADER_ERROR(bad_tga_signature);

    // Data that cannot hold the pixels fails before anything is allocated: uncompressed by
    // size, run-length by the most a packet can yield for its bytes.
    const uint64_t mostPixels =
        runLength ? (remaining + bytesPerPixel) / (bytesPerPixel + 1) * kMaxPixelsPerPacket
                  : remaining / bytesPerPixel;
    // A run-length packet takes at least bytesPerPixel + 1 bytes and yields at most 128 pixels,
    // and the packet count is rounded up. With 10 bytes at 4 bytes per pixel: (10 + 4) / 5 = 2
    // packets, so at most 256 pixels.
    if (pixelCount > mostPixels) throw IMGLOADER_ERROR(corrupted_tga);

    std::vector<uint8_t> out;
    out.reserve(pixelCount * 4);
    if (runLength) {
        DecodeRunLength(out, data, size, pixelCount, bytesPerPixel);
    } else {
        for (uint64_t i = 0; i < pixelCount; ++i)
            AppendPixel(out, data + kHeaderBytes + i * bytesPerPixel, bytesPerPixel);
    }
    // The decode yields the bottom row first; flipping gives the top-down order that GetPixels
    // returns.
    FlipRows(out, width_, height_);
    // pixels_ is assigned only after every check has passed, so a throw above leaves the previous
    // pixels in place.
    pixels_ = std::move(out);
}

std::shared_ptr<Image> CreateTgaImageFromMemory(const void* data, size_t size)
{
    // Nothing is decoded here. The block is read at the first Acquire, so it must still be valid
    // then; the same holds for the path below.
    return std::make_shared<TgaImage>(nullptr, static_cast<const uint8_t*>(data), size);
}

std::shared_ptr<Image> CreateTgaImageFromFile(const char* path)
{
    return std::make_shared<TgaImage>(path, nullptr, 0);
}

}  // namespace UI
