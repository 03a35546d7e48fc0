// Decodes arbitrary bytes as an in-memory TGA image. Each input either decodes, to the header's
// width and height with every one of their pixels readable, or fails with the image loader's
// catalogue exception; the sanitizers catch any read outside the input or the pixels.
#include "config/OrvException.h"
#include "ui/Image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = 18;

uint32_t HeaderField16(const uint8_t* data, size_t offset)
{
    return data[offset] | (uint32_t(data[offset + 1]) << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size: a read past its end is outside the heap block.
    const std::vector<uint8_t> block(data, data + size);
    const std::shared_ptr<UI::Image> image = UI::CreateTgaImageFromMemory(block.data(), size);
    try {
        image->Acquire();
    } catch (const OrvExceptionBase& e) {
        if (std::strncmp(e.what(), "g_strOrv.imgloader.", 19) != 0) std::abort();
        if (!e.GetText() || !*e.GetText()) std::abort();
        return 0;
    }
    if (size <= kHeaderBytes) std::abort();  // no header, yet decoded
    const uint32_t width = image->GetWidth();
    const uint32_t height = image->GetHeight();
    if (width != HeaderField16(block.data(), 12) || height != HeaderField16(block.data(), 14))
        std::abort();
    const uint8_t* pixels = image->GetPixels();
    const size_t bytes = size_t(width) * height * 4;
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes; ++i) sum += pixels[i];
    // A 24-bit image comes out opaque.
    if (block[16] == 24)
        for (size_t i = 3; i < bytes; i += 4)
            if (pixels[i] != 255) std::abort();
    image->Release();

    // Released pixels are decoded again, the same.
    image->Acquire();
    uint32_t again = 0;
    for (size_t i = 0; i < bytes; ++i) again += image->GetPixels()[i];
    image->Release();
    if (again != sum) std::abort();
    return 0;
}
