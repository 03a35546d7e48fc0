#include "views/IntegralScaler.h"

#include "server/FormatMetricValue.h"
#include "views/IMetricDataSource.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

namespace {

struct Level {
    float threshold;
    float middle;
    float top;
    std::wstring label;
};

constexpr unsigned kRowCount = IntegralScaler::kLevelCount + IntegralScaler::kPercentLevelCount;

struct Top {
    float value;
    const wchar_t* label;
};
const Top kTops[IntegralScaler::kLevelCount] = {
    {1, L"1"},         {3, L"3"},         {8, L"8"},          {20, L"20"},        {56, L"56"},
    {150, L"150"},     {400, L"400"},     {1100, L"1100"},    {3000, L"3000"},    {8100, L"8100"},
    {22000, L"22K"},   {60000, L"60K"},   {160000, L"160K"},  {450000, L"450K"},  {1.2e6f, L"1.2M"},
    {3.2e6f, L"3.2M"}, {9e6f, L"9M"},     {2.4e7f, L"24M"},   {6.6e7f, L"66M"},   {1.8e8f, L"180M"},
    {4.9e8f, L"490M"}, {1.3e9f, L"1.3B"}, {3.6e9f, L"3.6B"},  {1e10f, L"10B"},    {2.6e10f, L"26B"},
    {7.2e10f, L"72B"}, {2e11f, L"200B"},  {5.4e11f, L"540B"}, {1.5e12f, L"1.5T"}, {4e12f, L"4T"},
};

// Rows 0-29: thresholds 0.85, then e^n; rows 30-37: n x 100 %.
const std::array<Level, kRowCount>& Levels()
{
    static const std::array<Level, kRowCount> levels = [] {
        std::array<Level, kRowCount> rows;
        for (unsigned n = 0; n < IntegralScaler::kLevelCount; ++n) {
            const float threshold = n == 0 ? 0.85f : static_cast<float>(std::exp(double(n)));
            rows[n] = Level{threshold, kTops[n].value / 2, kTops[n].value, kTops[n].label};
        }
        for (unsigned k = 0; k < IntegralScaler::kPercentLevelCount; ++k) {
            const float top = float((k + 1) * 100);
            rows[IntegralScaler::kLevelCount + k] =
                Level{top, top / 2, top, std::to_wstring((k + 1) * 100)};
        }
        return rows;
    }();
    return levels;
}

const Level& Row(unsigned level)
{
    return Levels()[std::min(level, kRowCount - 1)];
}

// The time of the newest sample of any of the series; -DBL_MAX without samples.
double NewestTime(const IMetricDataSource* const* series, size_t count)
{
    double newest = -DBL_MAX;
    for (size_t k = 0; k < count; ++k) {
        const uint32_t n = series[k]->Count();
        if (n != 0) newest = std::max(newest, series[k]->GetTimestamp(static_cast<int32_t>(n - 1)));
    }
    return newest;
}

// An upper bound of the samples a walk back from the newest one visits, up to and including the
// first one older than oldest. The search is quick for ascending times, and sound for any: the
// sample it ends after was found older than oldest, so the walk stops there at the latest.
uint32_t WalkBound(const IMetricDataSource& series, double oldest)
{
    const uint32_t n = series.Count();
    uint32_t low = 0;
    uint32_t high = n;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (series.GetTimestamp(static_cast<int32_t>(middle)) < oldest) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low == 0 ? n : n - (low - 1);
}

}  // namespace

// Values above every threshold keep the top level: the level after it is the first percentage
// row, which would show a 100 % axis.
unsigned IntegralScaler::FindLevel(double value) const
{
    if (!std::isfinite(value)) return 0;
    const float v = static_cast<float>(value);
    for (unsigned n = 0; n < kLevelCount; ++n) {
        if (!(Levels()[n].threshold < v)) return n;
    }
    return kTopLevel;
}

unsigned IntegralScaler::FitLevel(unsigned current, const IMetricDataSource* const* series,
                                  size_t count, double window) const
{
    unsigned level = current >= kLevelCount ? 0 : current;
    while (level > 0 && !AnyExceeds(level - 1, series, count, window)) --level;
    while (level < kTopLevel && ExceedFraction(level, series, count, window) >= raiseFraction_)
        ++level;
    return level;
}

// The shares of samples above the thresholds only fall as the level rises, so a fit that starts
// below level passes level - 1 iff it passes every level below. One that starts at level or above
// falls below it only when no sample exceeds the threshold under it, and with every share there 0
// it rises back only when 0 meets the raise fraction.
bool IntegralScaler::ReachesLevel(unsigned from, unsigned level,
                                  const IMetricDataSource* const* series, size_t count,
                                  double window) const
{
    if (level == 0) return true;
    if (level > kTopLevel) return false;
    if (from >= level && from < kLevelCount)
        return AnyExceeds(level - 1, series, count, window) || 0.0f >= raiseFraction_;
    if (summed_) return ExceedFractionSummed(level - 1, series, count, window) >= raiseFraction_;
    // The largest share starts at 0, as ExceedFractionSeparate's does; no fraction meets NaN.
    if (!(raiseFraction_ > 0)) return 0.0f >= raiseFraction_;
    const float threshold = Row(level - 1).threshold;
    for (size_t k = 0; k < count; ++k) {
        if (ShareReaches(threshold, *series[k], window)) return true;
    }
    return false;
}

// The walk stops as soon as the samples it has not read can no longer change the answer: a
// mixed chart asks this every tick of series whose answer is mostly plain early on.
bool IntegralScaler::ShareReaches(float threshold, const IMetricDataSource& series,
                                  double window) const
{
    const uint32_t n = series.Count();
    if (n == 0) return false;
    const double oldest = series.GetTimestamp(static_cast<int32_t>(n - 1)) - window;
    const uint32_t bound = WalkBound(series, oldest);
    // The fewest exceeding samples that meet the fraction of bound samples; shares are compared
    // as ExceedFractionSeparate makes them, so the search is on that very expression.
    const auto meets = [&](uint32_t exceeding, uint32_t visited) {
        return float(exceeding) / float(visited) >= raiseFraction_;
    };
    uint32_t needed = uint32_t(std::min<double>(std::ceil(double(raiseFraction_) * bound), bound));
    while (needed > 0 && meets(needed - 1, bound)) --needed;
    while (needed <= bound && !meets(needed, bound)) ++needed;
    uint32_t walked = 0;
    uint32_t visited = 0;
    uint32_t exceeding = 0;
    for (uint32_t i = n; i-- > 0;) {
        const MetricSample sample = series.GetSample(static_cast<int32_t>(i));
        const bool finite = std::isfinite(sample.max);
        ++walked;
        visited += finite;
        exceeding += finite && sample.max > threshold;
        if (sample.time < oldest) break;
        // At most bound samples are visited, and those not walked yet could all exceed.
        if (exceeding >= needed) return true;
        if (visited != 0 && !meets(exceeding + (bound - walked), visited)) return false;
    }
    return visited != 0 && meets(exceeding, visited);
}

float IntegralScaler::GetLevelValue(unsigned level) const
{
    return Row(level).top;
}

const std::wstring& IntegralScaler::GetLevelLabel(unsigned level) const
{
    return Row(level).label;
}

void IntegralScaler::GetTickLabels(unsigned level, std::vector<ScaleTick>& out) const
{
    const Level& row = Row(level);
    out.clear();
    out.push_back(ScaleTick{FormatMetricValue(0), 0});
    out.push_back(ScaleTick{FormatMetricValue(row.middle), row.middle});
    out.push_back(ScaleTick{FormatMetricValue(row.top), row.top});
}

float IntegralScaler::ExceedFraction(unsigned level, const IMetricDataSource* const* series,
                                     size_t count, double window) const
{
    return summed_ ? ExceedFractionSummed(level, series, count, window)
                   : ExceedFractionSeparate(level, series, count, window);
}

// Called every frame for every chart: the level below the current one is given up as soon as one
// sample reaches above it, instead of after counting all of them.
bool IntegralScaler::AnyExceeds(unsigned level, const IMetricDataSource* const* series,
                                size_t count, double window) const
{
    const float threshold = Row(level).threshold;
    if (summed_) {
        const double oldest = NewestTime(series, count) - window;
        for (size_t k = 0; k < count; ++k) {
            const IMetricDataSource& s = *series[k];
            for (uint32_t i = s.Count(); i-- > 0;) {
                const MetricSample sample = s.GetSample(static_cast<int32_t>(i));
                if (sample.time < oldest) break;
                if (sample.value > threshold && std::isfinite(sample.value)) return true;
            }
        }
        return false;
    }
    for (size_t k = 0; k < count; ++k) {
        const IMetricDataSource& s = *series[k];
        const uint32_t n = s.Count();
        if (n == 0) continue;
        const double oldest = s.GetTimestamp(static_cast<int32_t>(n - 1)) - window;
        for (uint32_t i = n; i-- > 0;) {
            const MetricSample sample = s.GetSample(static_cast<int32_t>(i));
            if (sample.max > threshold && std::isfinite(sample.max)) return true;
            if (sample.time < oldest) break;
        }
    }
    return false;
}

// The largest share, over the series, of the finite samples within the window whose max
// exceeds the threshold (the first sample older than the window still counts). Shares are 32-bit
// floats like the raise fraction, so that two in ten meet a fraction of 0.2.
float IntegralScaler::ExceedFractionSeparate(unsigned level, const IMetricDataSource* const* series,
                                             size_t count, double window) const
{
    const float threshold = Row(level).threshold;
    float largest = 0;
    for (size_t k = 0; k < count; ++k) {
        const IMetricDataSource& s = *series[k];
        const uint32_t n = s.Count();
        if (n == 0) continue;
        const double oldest = s.GetTimestamp(static_cast<int32_t>(n - 1)) - window;
        uint32_t visited = 0;
        uint32_t exceeding = 0;
        for (uint32_t i = n; i-- > 0;) {
            const MetricSample sample = s.GetSample(static_cast<int32_t>(i));
            const bool finite = std::isfinite(sample.max);
            visited += finite;
            exceeding += finite && sample.max > threshold;
            if (sample.time < oldest) break;
        }
        if (visited != 0) largest = std::max(largest, float(exceeding) / float(visited));
    }
    return largest;
}

// The largest share, over the series of a stack, of samples within the window whose top of the
// stack reaches above the threshold; the share as each series is walked from its newest sample
// back, its largest, so that a loud present raises the axis at once. Each value is already the
// top of the stack up to that series, so no values are added up. The window ends at the newest
// sample of all the series and is the same for all: a series above another holds a point at
// each time of the one below, so walking the series by sample count read an upper series over
// only a fraction of the window.
float IntegralScaler::ExceedFractionSummed(unsigned level, const IMetricDataSource* const* series,
                                           size_t count, double window) const
{
    const float threshold = Row(level).threshold;
    const double oldest = NewestTime(series, count) - window;
    float largest = 0;
    for (size_t k = 0; k < count; ++k) {
        const IMetricDataSource& s = *series[k];
        uint32_t visited = 0;
        uint32_t exceeding = 0;
        for (uint32_t i = s.Count(); i-- > 0;) {
            const MetricSample sample = s.GetSample(static_cast<int32_t>(i));
            if (sample.time < oldest) break;
            if (!std::isfinite(sample.value)) continue;
            ++visited;
            if (sample.value > threshold) ++exceeding;
            largest = std::max(largest, float(exceeding) / float(visited));
        }
    }
    return largest;
}
