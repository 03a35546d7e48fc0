#pragma once
// A pixel source the renderer reads once when it makes a texture: rows top to bottom,
// 4 bytes per pixel (red, green, blue, alpha), no gap between rows.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace UI {

class Image {
public:
    // Makes the pixels available (decoding them on first use); counted.
    virtual void Acquire() = 0;
    // Gives up one acquisition; the last one may free the pixels again.
    virtual void Release() = 0;
    // Valid between Acquire and Release.
    virtual const uint8_t* GetPixels() const = 0;
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    virtual ~Image() = default;
};

// Holds one acquisition of an image for a scope.
class ImageAcquisition {
public:
    explicit ImageAcquisition(Image& image) : image_(image) { image_.Acquire(); }
    ~ImageAcquisition() { image_.Release(); }
    ImageAcquisition(const ImageAcquisition&) = delete;
    ImageAcquisition& operator=(const ImageAcquisition&) = delete;

private:
    Image& image_;
};

// A TGA file (true-colour, 24 or 32 bits, uncompressed or run-length encoded) held in memory
// or on disk, decoded lazily on the first Acquire. The block, or the path string, is not
// copied and must outlive the image. Decoding failures throw the catalogue exception.
std::shared_ptr<Image> CreateTgaImageFromMemory(const void* data, size_t size);
std::shared_ptr<Image> CreateTgaImageFromFile(const char* path);

}  // namespace UI
