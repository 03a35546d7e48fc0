#pragma once
// The value-axis scaler of the charts: 30 levels with plain tops (1, 3, 8, 20, 56, ... 4T) whose
// thresholds are the powers of e, and 8 percentage levels (100 % to 800 %) numbered from 30. The
// axis rises once a fraction of the recent samples exceed the current level's threshold, and
// falls only to the lowest level whose lower neighbour sees no exceeding sample at all. Values
// that no plot can hold (infinities, NaN) play no part.
#include "views/IScaler.h"

class IntegralScaler : public IScaler {
public:
    static constexpr unsigned kLevelCount = 30;
    static constexpr unsigned kPercentLevelCount = 8;
    // Where values above every threshold stay: the percentage levels follow it.
    static constexpr unsigned kTopLevel = kLevelCount - 1;

    // raiseFraction: the share of recent samples above a threshold that raises the axis.
    explicit IntegralScaler(float raiseFraction) : raiseFraction_(raiseFraction) {}

    unsigned FindLevel(double value) const override;
    unsigned FitLevel(unsigned current, const IMetricDataSource* const* series, size_t count,
                      double window) const override;
    float GetLevelValue(unsigned level) const override;
    const std::wstring& GetLevelLabel(unsigned level) const override;
    void GetTickLabels(unsigned level, std::vector<ScaleTick>& out) const override;
    unsigned GetPercentLevel(unsigned n) const override { return n + kLevelCount - 1; }
    void SetSummed(bool on) override { summed_ = on; }

    bool ReachesLevel(unsigned from, unsigned level, const IMetricDataSource* const* series,
                      size_t count, double window) const override;

private:
    float ExceedFraction(unsigned level, const IMetricDataSource* const* series, size_t count,
                         double window) const;
    // Whether ExceedFraction would not be 0, looking no further than the first sample above.
    bool AnyExceeds(unsigned level, const IMetricDataSource* const* series, size_t count,
                    double window) const;
    // Whether one series' share of samples above the threshold meets the raise fraction, as
    // ExceedFractionSeparate counts it.
    bool ShareReaches(float threshold, const IMetricDataSource& series, double window) const;
    float ExceedFractionSeparate(unsigned level, const IMetricDataSource* const* series,
                                 size_t count, double window) const;
    float ExceedFractionSummed(unsigned level, const IMetricDataSource* const* series, size_t count,
                               double window) const;

    float raiseFraction_;
    bool summed_ = false;
};
