#pragma once
// Replaces the list chart.colors of TheAppConfig for one scope and restores the default list
// after it.
#include "settings/AppConfig.h"

#include <cstdint>
#include <vector>

class ScopedChartColors {
public:
    explicit ScopedChartColors(const std::vector<double>& colors)
    {
        Config::Array& array = *TheAppConfig.chart.colors;
        array.Resize(uint32_t(colors.size()), Config::VarNumber);
        for (uint32_t i = 0; i < colors.size(); ++i) array.SetNumberAt(i, float(colors[i]));
    }
    ~ScopedChartColors()
    {
        Config::Array& array = *TheAppConfig.chart.colors;
        array.Resize(0, Config::VarNumber);
        InitChartColors(array);
    }
    ScopedChartColors(const ScopedChartColors&) = delete;
    ScopedChartColors& operator=(const ScopedChartColors&) = delete;
};
