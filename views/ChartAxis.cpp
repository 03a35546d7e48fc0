#include "views/ChartAxis.h"

#include "views/IMetricDataSource.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace {

// The percentage levels end at 800 %.
constexpr unsigned kMaxPercentMultiple = 8;
// A mixed chart's axis is in percent while its other series fit below this top.
constexpr float kPercentFallbackTop = 150;
// Fits see at least this much time, so that a narrow chart's axis does not follow every spike.
constexpr double kMinFitWindow = 3;

// The highest finite max of the samples since a time.
double HighestFinite(const IMetricDataSource& series, double since)
{
    double highest = -DBL_MAX;
    for (uint32_t i = series.Count(); i-- > 0;) {
        const MetricSample sample = series.GetSample(int32_t(i));
        if (sample.time < since) break;
        if (std::isfinite(sample.max)) highest = std::max(highest, sample.max);
    }
    return highest;
}

}  // namespace

std::optional<ChartAxis::Choice>
ChartAxis::Choose(unsigned current, const std::vector<Series>& drawn, const View& view)
{
    if (!TakeFresh(drawn, view)) {
        // Whatever level the chart had says nothing of the samples still to come.
        catchingUp_ = true;
        return std::nullopt;
    }
    const bool catchUp = std::exchange(catchingUp_, false);
    return Choice{Level(current, catchUp), catchUp};
}

unsigned ChartAxis::Level(unsigned current, bool catchUp) const
{
    if (!OnOrdinaryLevels(current, catchUp)) return PercentLevel();
    const unsigned level = OrdinaryLevel(current, catchUp);
    // The other series hold the kind, not the percent values drawn: a brief one that passes the
    // top of an ordinary level takes the percent rows while it is in view.
    if (Highest(freshOthers_, fresh_.size()) > scaler_->GetLevelValue(level)) return PercentLevel();
    return level;
}

bool ChartAxis::TakeFresh(const std::vector<Series>& drawn, const View& view)
{
    view_ = view;
    since_ = view.now - view.visible;
    window_ = std::max(view.visible, kMinFitWindow);
    drawnOthers_ = 0;
    drawnPercents_ = 0;
    fresh_.clear();
    bool anySamples = false;
    for (const bool percent : {false, true}) {
        for (const Series& series : drawn) {
            if (series.percent != percent) continue;
            ++(percent ? drawnPercents_ : drawnOthers_);
            const uint32_t count = series.source->Count();
            if (count == 0) continue;
            anySamples = true;
            if (series.source->GetTimestamp(int32_t(count - 1)) > since_)
                fresh_.push_back(series.source);
        }
        if (!percent) freshOthers_ = fresh_.size();
    }
    return anySamples;
}

// A mixed chart takes the ordinary levels while a fit of its other series reaches a top of 150,
// with the fit's hysteresis from the level shown: a share of the other series that hovers about
// the raise fraction does not flip the kind with every crossing. On the percent rows, and
// catching up (the level it left with says nothing of the data now), the fit starts at level 0,
// so that a chart that followed its data and one that comes back to them show the same kind
// there.
bool ChartAxis::OnOrdinaryLevels(unsigned current, bool catchUp) const
{
    if (drawnPercents_ == 0) return true;
    if (drawnOthers_ == 0) return false;
    // The tops rise with the level: the first level whose top is 150 stands for all above it.
    const unsigned topLevel = scaler_->GetPercentLevel(1) - 1;
    unsigned fallback = 0;
    while (fallback <= topLevel && scaler_->GetLevelValue(fallback) < kPercentFallbackTop)
        ++fallback;
    return scaler_->ReachesLevel(catchUp ? 0 : current, fallback, fresh_.data(), freshOthers_,
                                 window_);
}

// The fit with its hysteresis from the level shown; catching up, from the level of the highest
// value drawn, as if the chart had followed its data all along.
unsigned ChartAxis::OrdinaryLevel(unsigned current, bool catchUp) const
{
    return FitFrom(catchUp ? scaler_->FindLevel(Highest(0, fresh_.size())) : current);
}

// The smallest row that holds every value drawn, and at least a row for each stacked percent
// series when their sum is the maximum.
unsigned ChartAxis::PercentLevel() const
{
    const auto rowTop = [this](unsigned n) {
        return scaler_->GetLevelValue(scaler_->GetPercentLevel(n));
    };
    const double highest = Highest(0, fresh_.size());
    unsigned rows =
        view_.summedPercent ? unsigned(std::min<size_t>(drawnPercents_, kMaxPercentMultiple)) : 1;
    while (rows < kMaxPercentMultiple && highest > rowTop(rows)) ++rows;
    if (highest > rowTop(rows)) return LevelHolding(highest);
    return scaler_->GetPercentLevel(rows);
}

unsigned ChartAxis::FitFrom(unsigned level) const
{
    return scaler_->FitLevel(level, fresh_.data(), fresh_.size(), window_);
}

// Values that no plot can hold play no part: a series' min-max gives its highest value unless
// that is infinite, and then a walk gives the highest finite one.
double ChartAxis::Highest(size_t first, size_t last) const
{
    double highest = -DBL_MAX;
    for (size_t i = first; i < last; ++i) {
        const double value = fresh_[i]->GetMinMax(since_, DBL_MAX).second;
        highest =
            std::max(highest, std::isfinite(value) ? value : HighestFinite(*fresh_[i], since_));
    }
    return highest;
}

unsigned ChartAxis::LevelHolding(double value) const
{
    // The ordinary levels end where the percent rows begin.
    const unsigned topLevel = scaler_->GetPercentLevel(1) - 1;
    unsigned level = scaler_->FindLevel(value);
    while (level < topLevel && scaler_->GetLevelValue(level) < value) ++level;
    return level;
}
