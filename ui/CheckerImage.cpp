/*
 * Supplies the checker pattern's pixels from one constant RGBA array of kSize by kSize entries
 * built from clear and white macros. Its static storage keeps the returned pointer valid for the
 * whole program.
 */
#include "ui/CheckerImage.h"

namespace UI {
namespace {

#define CLEAR 0, 0, 0, 0
#define WHITE 255, 255, 255, 255
constexpr uint8_t kPixels[CheckerImage::kSize * CheckerImage::kSize * 4] = {
    CLEAR, CLEAR, WHITE, WHITE,  //
    CLEAR, CLEAR, WHITE, WHITE,  //
    WHITE, WHITE, CLEAR, CLEAR,  //
    WHITE, WHITE, CLEAR, CLEAR,  //
};
#undef CLEAR
#undef WHITE

}  // namespace

const uint8_t* CheckerImage::GetPixels() const
{
    return kPixels;
}

}  // namespace UI
