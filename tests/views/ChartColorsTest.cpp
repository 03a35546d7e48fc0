#include "views/ChartColors.h"

#include "settings/AppConfig.h"
#include "tests/support/ScopedChartColors.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

// Fault mended: stacked series read one entry past the end of chart.colors, and an empty list
// divided by zero. Line series cycle through all entries; stacked areas cycle through entries
// 1 to n - 1 (entry 0 being the outline), take entry 0 when it is the only one, and an empty
// list reads as the built-in defaults.
TEST(ChartColorsTest, SeriesColorsStayWithinTheList)
{
    struct Case {
        const char* name;
        std::vector<double> colors;
        uint32_t (*seriesColor)(size_t index);
        std::vector<std::pair<size_t, uint32_t>> expected;  // series index, colour
    };
    const uint32_t* d = kDefaultChartColors;
    const auto line = &ChartLineSeriesColor, stacked = &ChartStackedSeriesColor;
    const Case cases[] = {
        {"line, three entries", {0x11, 0x22, 0x33}, line, {{0, 0x11}, {2, 0x33}, {4, 0x22}}},
        {"stacked, three entries", {0x11, 0x22, 0x33}, stacked, {{0, 0x22}, {1, 0x33}, {2, 0x22}}},
        {"stacked, two entries", {0x11, 0x22}, stacked, {{0, 0x22}, {1, 0x22}, {5, 0x22}}},
        {"stacked, one entry", {0x11}, stacked, {{0, 0x11}, {3, 0x11}}},
        {"line, one entry", {0x11}, line, {{0, 0x11}, {3, 0x11}}},
        {"line, empty list", {}, line, {{0, d[0]}, {1, d[1]}, {9, d[0]}}},
        {"stacked, empty list", {}, stacked, {{0, d[1]}, {7, d[8]}, {8, d[1]}}},
        {"alpha bits of an entry are dropped", {-1}, line, {{0, 0xFFFFFF}}},
    };
    for (const Case& c : cases) {
        ScopedChartColors colors(c.colors);
        for (const auto& [series, color] : c.expected)
            EXPECT_EQ(c.seriesColor(series), color) << c.name << ", series " << series;
    }
}

TEST(ChartColorsTest, OutlineIsTheFirstEntry)
{
    {
        ScopedChartColors colors({0x123456, 0x22});
        EXPECT_EQ(ChartOutlineColor(), 0x123456u);
    }
    ScopedChartColors empty({});
    EXPECT_EQ(ChartOutlineColor(), kDefaultChartColors[0]);
}

// An entry a settings file turned into another type reads as the default of its position,
// and painting leaves the setting as it was.
TEST(ChartColorsTest, EntryThatIsNoNumberReadsAsItsDefault)
{
    ScopedChartColors colors({0x11, 0x22, 0x33});
    Config::Array& array = *TheAppConfig.chart.colors;
    array.SetStringAt(1, L"red");
    EXPECT_EQ(ChartLineSeriesColor(1), kDefaultChartColors[1]);
    EXPECT_EQ(array.Get(1, Config::VarAny)->GetType(), Config::VarString);
}

}  // namespace
