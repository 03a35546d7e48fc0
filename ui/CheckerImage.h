#pragma once
// The fixed 4 x 4 checker pattern behind sprite 0, drawn for unknown sprite names.
#include "ui/Image.h"

namespace UI {

class CheckerImage : public Image {
public:
    static constexpr uint32_t kSize = 4;

    void Acquire() override {}
    void Release() override {}
    const uint8_t* GetPixels() const override;
    uint32_t GetWidth() const override { return kSize; }
    uint32_t GetHeight() const override { return kSize; }
};

}  // namespace UI
