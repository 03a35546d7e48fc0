#pragma once
// The value-axis scaler of the charts: 30 levels with plain tops (1, 3, 8, 20, 56, ... 4T) whose
// thresholds are the powers of e, and 8 percentage levels (100 % to 800 %) numbered from 30. The
// axis rises once a fraction of the recent samples exceed the current level's threshold, and
// falls only to the lowest level whose lower neighbour sees no exceeding sample at all.
#include "views/IMetricDataSource.h"
#include "views/IScaler.h"

#include <array>
#include <cfloat>
#include <cstdint>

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

    // What one walk of a series back from its newest sample finds: the highest max of the
    // samples stamped since a time, and, when asked, how the samples of a fit's window (the
    // first one older than it included) lie among the thresholds.
    struct Survey {
        double highest = -DBL_MAX;
        double window = -1;  // of the counts; negative: not counted
        uint32_t visited = 0;
        // Samples whose max passes exactly n thresholds.
        std::array<uint32_t, kLevelCount + 1> bands{};
    };
    // counted: whether the walk also counts the window (else it ends with the span since).
    static void SurveySeries(const IMetricDataSource& series, double since, double window,
                             bool counted, Survey& out);

private:
    float ExceedFraction(unsigned level, const IMetricDataSource* const* series, size_t count,
                         double window) const;
    // Whether ExceedFraction would not be 0, looking no further than the first sample above.
    bool AnyExceeds(unsigned level, const IMetricDataSource* const* series, size_t count,
                    double window) const;
    // FitLevel of separate series that all come with their survey's counts.
    unsigned FitSurveyed(unsigned current, const IMetricDataSource* const* series,
                         size_t count) const;
    float ExceedFractionSeparate(float threshold, const IMetricDataSource* const* series,
                                 size_t count, double window) const;
    float ExceedFractionSummed(float threshold, const IMetricDataSource* const* series,
                               size_t count, double window) const;

    float raiseFraction_;
    bool summed_ = false;
};

// A series handed to FitLevel with the survey of its fit's window: when every series comes with
// one, the fit reads the counts instead of walking the series again, so that one walk a frame
// serves several fits and the highest value. Everything else is the series' own.
class SurveyedSeries final : public IMetricDataSource {
public:
    SurveyedSeries(const IMetricDataSource& series, const IntegralScaler::Survey& survey)
        : series_(&series),
          survey_(&survey)
    {
    }
    const IMetricDataSource& GetSeries() const { return *series_; }
    const IntegralScaler::Survey& GetSurvey() const { return *survey_; }

    uint32_t Count() const override { return series_->Count(); }
    MetricSample GetSample(int32_t index) const override { return series_->GetSample(index); }
    double GetTimestamp(int32_t index) const override { return series_->GetTimestamp(index); }
    std::pair<double, double> GetMinMax(double from, double to) const override
    {
        return series_->GetMinMax(from, to);
    }
    std::wstring GetName() const override { return series_->GetName(); }
    std::wstring GetUri() const override { return series_->GetUri(); }
    std::wstring GetUnits() const override { return series_->GetUnits(); }
    bool IsAvailable() const override { return series_->IsAvailable(); }
    bool IsPublic() const override { return series_->IsPublic(); }

private:
    const IMetricDataSource* series_;
    const IntegralScaler::Survey* survey_;
};
