#pragma once
// The TGA image: decodes true-colour TGA files (image types 2 and 10) into top-down RGBA.
#include "ui/Image.h"

#include <vector>

namespace UI {

class TgaImage : public Image {
public:
    // An in-memory block (path null) or a file (data null); neither is copied.
    TgaImage(const char* path, const uint8_t* data, size_t size)
        : path_(path),
          data_(data),
          size_(size)
    {
    }

    void Acquire() override;
    void Release() override;
    const uint8_t* GetPixels() const override { return pixels_.data(); }
    uint32_t GetWidth() const override { return width_; }
    uint32_t GetHeight() const override { return height_; }

private:
    void Decode(const uint8_t* data, size_t size);
    void DecodeFile();

    int count_ = 0;
    uint32_t height_ = 0xFFFFFFFF;
    uint32_t width_ = 0xFFFFFFFF;
    std::vector<uint8_t> pixels_;
    const char* path_;
    const uint8_t* data_;
    size_t size_;
};

}  // namespace UI
