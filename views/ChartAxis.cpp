#include "views/ChartAxis.h"

#include "views/IMetricDataSource.h"

#include <algorithm>
#include <cfloat>

namespace {

// The percentage levels end at 800 %.
constexpr unsigned kMaxPercentMultiple = 8;
// A mixed chart's axis is in percent while its other series fit below this top.
constexpr float kPercentFallbackTop = 150;
// Fits see at least this much time, so that a narrow chart's axis does not follow every spike.
constexpr double kMinFitWindow = 3;

}  // namespace

std::optional<ChartAxis::Choice>
ChartAxis::Choose(unsigned current, const std::vector<Series>& drawn, const View& view)
{
    const double since = view.now - view.visible;
    const double window = std::max(view.visible, kMinFitWindow);
    size_t percent = 0;
    size_t fresh = 0;
    bool anySamples = false;
    for (const Series& series : drawn) {
        percent += series.percent;
        const uint32_t count = series.source->Count();
        anySamples = anySamples || count != 0;
        fresh += count != 0 && series.source->GetTimestamp(int32_t(count - 1)) > since;
    }
    if (!anySamples) {
        // Whatever level the chart had says nothing of the samples still to come.
        catchingUp_ = true;
        return std::nullopt;
    }

    // Each fresh series is walked once a choice, and only as far as the choice needs: a mixed
    // line chart counts the window of its other series for the fit that decides the kind of
    // axis, and of its percent series only when the axis is ordinary (one count serves both fits
    // and the highest value); every other need is the highest value, from the series' min-max.
    const bool counted = !view.summed && percent != 0 && percent < drawn.size();
    surveys_.resize(fresh);
    fresh_.clear();
    all_.clear();
    others_.clear();
    percents_.clear();
    for (const Series& series : drawn) {
        const uint32_t count = series.source->Count();
        if (count == 0 || !(series.source->GetTimestamp(int32_t(count - 1)) > since)) continue;
        surveys_[fresh_.size()] = IntegralScaler::Survey();
        (series.percent ? percents_ : others_).push_back(fresh_.size());
        all_.push_back(fresh_.size());
        fresh_.emplace_back(*series.source, surveys_[fresh_.size()]);
    }
    const auto countWindows = [&](const std::vector<size_t>& chosen) {
        if (!counted) return;
        for (size_t i : chosen)
            IntegralScaler::SurveySeries(fresh_[i].GetSeries(), since, window, true, surveys_[i]);
    };
    // The highest values of series not counted yet.
    const auto highestOf = [&](const std::vector<size_t>& chosen) {
        for (size_t i : chosen)
            if (surveys_[i].window < 0 && surveys_[i].highest == -DBL_MAX)
                surveys_[i].highest = fresh_[i].GetSeries().GetMinMax(since, DBL_MAX).second;
        return Highest(chosen);
    };

    const bool catchUp = catchingUp_;
    catchingUp_ = false;
    // Catching up, a fit starts from the level that holds the highest value of its series, as
    // if the chart had followed them all along.
    const auto fit = [&](unsigned from, const std::vector<size_t>& chosen) {
        return Fit(catchUp ? scaler_->FindLevel(highestOf(chosen)) : from, chosen, window);
    };
    if (percent == 0) return Choice{fit(current, all_), catchUp};
    // The other series decide between the two kinds of axis; either kind then holds every series
    // drawn, percent or not. The kind follows the data: a chart on a percent level fits them
    // from level 0, and so does one catching up.
    if (percent < drawn.size()) {
        countWindows(others_);
        const unsigned kind = Fit(catchUp ? 0 : current, others_, window);
        if (scaler_->GetLevelValue(kind) >= kPercentFallbackTop) {
            countWindows(percents_);
            return Choice{fit(current, all_), catchUp};
        }
    }

    // The smallest percent row that holds every value drawn, and at least a row for each
    // stacked percent series when their sum is the maximum; past the last row, the ordinary
    // level that holds them.
    const auto rowTop = [this](unsigned n) {
        return scaler_->GetLevelValue(scaler_->GetPercentLevel(n));
    };
    unsigned rows =
        view.summedPercent ? unsigned(std::min<size_t>(percent, kMaxPercentMultiple)) : 1;
    const double highest = highestOf(all_);
    while (rows < kMaxPercentMultiple && highest > rowTop(rows)) ++rows;
    if (highest > rowTop(rows)) return Choice{LevelHolding(highest), catchUp};
    return Choice{scaler_->GetPercentLevel(rows), catchUp};
}

double ChartAxis::Highest(const std::vector<size_t>& chosen) const
{
    double highest = -DBL_MAX;
    for (size_t i : chosen) highest = std::max(highest, fresh_[i].GetSurvey().highest);
    return highest;
}

unsigned ChartAxis::Fit(unsigned from, const std::vector<size_t>& chosen, double window) const
{
    fitted_.clear();
    for (size_t i : chosen) fitted_.push_back(&fresh_[i]);
    return scaler_->FitLevel(from, fitted_.data(), fitted_.size(), window);
}

unsigned ChartAxis::LevelHolding(double value) const
{
    unsigned level = scaler_->FindLevel(value);
    while (level < IntegralScaler::kTopLevel && scaler_->GetLevelValue(level) < value) ++level;
    return level;
}
