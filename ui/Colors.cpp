#include "ui/Colors.h"

#include <array>
#include <cmath>

namespace UI {
namespace {

// A little above the guideline's least, so that blending rounded otherwise by the renderer
// keeps a lifted text above it.
constexpr double kLiftedContrast = kTextContrast + 0.1;

double Linear(uint32_t channel)
{
    static const std::array<double, 256> kLinear = [] {
        std::array<double, 256> table{};
        for (size_t i = 0; i < table.size(); ++i) {
            const double c = double(i) / 255.0;
            table[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return table;
    }();
    return kLinear[channel & 0xFF];
}

// Each channel of a moved toward b by step / 255; opaque.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t step)
{
    uint32_t out = kBlack;
    for (int shift = 0; shift < 24; shift += 8) {
        const int from = int(a >> shift & 0xFF), to = int(b >> shift & 0xFF);
        const int c = from + ((to - from) * int(step) + (to >= from ? 127 : -127)) / 255;
        out |= uint32_t(c) << shift;
    }
    return out;
}

// A step (0 to 510) on the way from an opaque colour up to white: to 255 the channels grow in
// proportion until the largest is full, which keeps hue and saturation, then they move toward
// white, which keeps the hue.
uint32_t Lifted(uint32_t color, uint32_t step)
{
    if (step > 255) return Mix(Lifted(color, 255), kWhite, step - 255);
    const uint32_t largest = std::max({color & 0xFF, color >> 8 & 0xFF, color >> 16 & 0xFF});
    if (largest == 0) return color;
    const double factor = 1 + (255.0 / largest - 1) * step / 255;
    uint32_t out = kBlack;
    for (int shift = 0; shift < 24; shift += 8) {
        const double c = std::round((color >> shift & 0xFF) * factor);
        out |= uint32_t(std::min(c, 255.0)) << shift;
    }
    return out;
}

// The least step up to last at which the colour way(step) reads on the background: the
// contrast, once the way has passed the background's luminance, only grows along it.
template <typename Way> uint32_t LeastReadingStep(uint32_t last, Way way, uint32_t background)
{
    uint32_t low = 0, high = last;
    while (low < high) {
        const uint32_t step = (low + high) / 2;
        if (ContrastRatio(way(step), background) >= kLiftedContrast)
            high = step;
        else
            low = step + 1;
    }
    return low;
}

}  // namespace

double RelativeLuminance(uint32_t color)
{
    return 0.2126 * Linear(color) + 0.7152 * Linear(color >> 8) + 0.0722 * Linear(color >> 16);
}

double ContrastRatio(uint32_t a, uint32_t b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

uint32_t BlendOver(uint32_t color, uint32_t under)
{
    return Mix(under, color, color >> 24);
}

uint32_t ReadableOn(uint32_t text, uint32_t background)
{
    if (text >> 24 == 0) return text;
    const uint32_t drawn = BlendOver(text, background);
    if (ContrastRatio(drawn, background) >= kLiftedContrast) return drawn;
    if (ContrastRatio(kBlack, background) > ContrastRatio(kWhite, background)) {
        const auto darkened = [drawn](uint32_t step) { return Mix(drawn, kBlack, step); };
        return darkened(LeastReadingStep(255, darkened, background));
    }
    const auto lifted = [drawn](uint32_t step) { return Lifted(drawn, step); };
    return lifted(LeastReadingStep(2 * 255, lifted, background));
}

}  // namespace UI
