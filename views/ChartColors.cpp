/*
 * Reads the chart palette from chart.colors on every call, through a short-lived ColorList that
 * gives the built-in defaults for an empty list and the default of its position for an entry that
 * isn't a number. Line series cycle through all entries, and stacked series leave entry 0 to the
 * outline and cycle through the rest.
 */
#include "views/ChartColors.h"

#include "settings/AppConfig.h"

#include <iterator>

namespace {

// Entries that are not numbers (a hand-edited settings file) read as the default of their
// position, without rewriting the setting while painting.
class ColorList {
public:
    ColorList() : colors_(*TheAppConfig.chart.colors) {}

    size_t Count() const { return colors_.Count() != 0 ? colors_.Count() : kDefaultCount; }

    uint32_t Get(size_t index) const
    {
        const uint32_t fallback = kDefaultChartColors[index % kDefaultCount];
        if (colors_.Count() == 0) return fallback;
        Config::IVarNumber* number = colors_.Get(uint32_t(index), Config::VarAny)->AsNumber();
        if (!number) return fallback;
        return static_cast<Config::Number*>(number->GetVar())->GetColor() & 0xFFFFFF;
    }

private:
    static constexpr size_t kDefaultCount = std::size(kDefaultChartColors);
    Config::Array& colors_;
};

}  // namespace

uint32_t ChartOutlineColor()
{
    return ColorList().Get(0);
}

uint32_t ChartLineSeriesColor(size_t index)
{
    const ColorList colors;
    return colors.Get(index % colors.Count());
}

uint32_t ChartStackedSeriesColor(size_t index)
{
    const ColorList colors;
    const size_t n = colors.Count();
    // A single entry leaves no others to cycle through, and n - 1 would be a modulo by zero.
    if (n == 1) return colors.Get(0);
    // With 5 entries, indices 0, 3 and 4 give entries 1, 4 and 1.
    return colors.Get(1 + index % (n - 1));
}
