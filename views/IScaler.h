#pragma once
// The value axis of a chart: a fixed ladder of levels (plain top values) that the chart snaps
// to, chosen from the recent samples of its series.
#include <array>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class IMetricDataSource;

// One labelled value of the axis.
struct ScaleTick {
    std::wstring text;
    float value = 0;
};

// What one walk of a series back from its newest sample finds: the highest value it draws since
// a time, and how the samples of a fit's window (the first one older than it included) lie among
// the levels' thresholds. Fits of any choice of series read these instead of the samples, so
// that one walk a frame serves them all.
struct SeriesSurvey {
    // Where the ladder's levels end: a band a threshold passed, and one for none.
    static constexpr unsigned kMaxLevels = 30;

    double highest = -DBL_MAX;  // of the finite maxima since the time
    uint32_t counted = 0;       // finite maxima in the window
    // Finite maxima in the window that pass exactly n thresholds.
    std::array<uint32_t, kMaxLevels + 1> bands{};
};

class IScaler {
public:
    virtual ~IScaler() = default;
    // The lowest level whose threshold is not below value.
    virtual unsigned FindLevel(double value) const = 0;
    // The level to show next, given the current one and the series' samples of the last window
    // seconds (the window counts back from each series' newest sample).
    virtual unsigned FitLevel(unsigned current, const IMetricDataSource* const* series,
                              size_t count, double window) const = 0;
    virtual float GetLevelValue(unsigned level) const = 0;
    virtual const std::wstring& GetLevelLabel(unsigned level) const = 0;
    // Replaces out by the ticks 0, the middle and the top of the level.
    virtual void GetTickLabels(unsigned level, std::vector<ScaleTick>& out) const = 0;
    // The level of an axis of n x 100 %, n = 1 to 8.
    virtual unsigned GetPercentLevel(unsigned n) const = 0;
    // Stacked charts judge the top of their stack: the series given are stacked, each value
    // the top of the stack up to that series.
    virtual void SetSummed(bool on) = 0;

    // The survey of a series for fits of the window, and its highest value since a time.
    virtual void SurveySeries(const IMetricDataSource& series, double since, double window,
                              SeriesSurvey& out) const = 0;
    // FitLevel of separate (not summed) series from their surveys.
    virtual unsigned FitSurveyed(unsigned current, const SeriesSurvey* const* surveys,
                                 size_t count) const = 0;
};
