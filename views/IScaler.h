#pragma once
// The value axis of a chart: a fixed ladder of levels (plain top values) that the chart snaps
// to, chosen from the recent samples of its series.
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

    // Whether FitLevel(from, ...) of these series would be at least level: one threshold
    // instead of a fit's every level on the way.
    virtual bool ReachesLevel(unsigned from, unsigned level, const IMetricDataSource* const* series,
                              size_t count, double window) const = 0;
};
