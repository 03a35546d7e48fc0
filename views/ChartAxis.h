#pragma once
// The level a chart's value axis shows, from the series the chart draws: percent rows while the
// values are in percent (the smallest row that holds them, past the last row the ordinary level
// that does), the scaler's fit with its hysteresis while the ordinary series decide, and, for a
// chart that was away (out of view, its frames stopped, or nothing to draw), the level its data
// call for now at once, as if it had followed them all along.
#include "views/IntegralScaler.h"

#include <cstdint>
#include <optional>
#include <vector>

class IMetricDataSource;

class ChartAxis {
public:
    // The scaler must outlive the axis.
    explicit ChartAxis(const IScaler& scaler) : scaler_(&scaler) {}

    // A series the chart draws (what it does not draw plays no part).
    struct Series {
        const IMetricDataSource* source;
        bool percent;  // its units are "%"
    };
    // What the chart shows of time, and how it stacks.
    struct View {
        double now = 0;       // the time at the plot's right edge
        double visible = 0;   // how long before now the plot reaches
        bool summed = false;  // the series are stacked, each the top of the stack up to it
        // A stack of percent series whose sum is the maximum: a row a series at least.
        bool summedPercent = false;
    };
    struct Choice {
        unsigned level;
        bool atOnce;  // caught up: shown without a glide
    };

    // The next choice shows the level of the data now, at once.
    void CatchUp() { catchingUp_ = true; }
    bool IsCatchingUp() const { return catchingUp_; }
    // The level to show after current; none while nothing drawn has a sample (and the first
    // samples then catch up).
    std::optional<Choice> Choose(unsigned current, const std::vector<Series>& drawn,
                                 const View& view);

private:
    // The scaler's fit of the fresh series chosen (indices into fresh_) from the level given.
    unsigned Fit(unsigned from, const std::vector<size_t>& chosen, double window) const;
    // The highest value the fresh series chosen draw.
    double Highest(const std::vector<size_t>& chosen) const;
    // The lowest ordinary level whose top holds the value.
    unsigned LevelHolding(double value) const;

    const IScaler* scaler_;
    bool catchingUp_ = false;

    // Scratch, kept so that ticks allocate nothing once grown.
    std::vector<IntegralScaler::Survey> surveys_;  // of the fresh series
    std::vector<SurveyedSeries> fresh_;
    std::vector<size_t> all_;
    std::vector<size_t> others_;    // not in percent
    std::vector<size_t> percents_;  // in percent
    mutable std::vector<const IMetricDataSource*> fitted_;
};
