#pragma once
// The level a chart's value axis shows, from the series the chart draws: percent rows while the
// values are in percent (the smallest row that holds them, past the last row the ordinary level
// that does), the scaler's fit with its hysteresis while the ordinary series decide, and, for a
// chart that was away (out of view, its frames stopped, or nothing to draw), the level its data
// call for now at once, as if it had followed them all along.
#include "views/IScaler.h"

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
    // Takes the series drawn that have a sample since the plot's left edge; false when no series
    // drawn has any sample.
    bool TakeFresh(const std::vector<Series>& drawn, const View& view);
    // The level to show after current.
    unsigned Level(unsigned current, bool catchUp) const;
    // Whether the axis shows the ordinary levels rather than the percent rows.
    bool OnOrdinaryLevels(unsigned current, bool catchUp) const;
    // The ordinary level after current.
    unsigned OrdinaryLevel(unsigned current, bool catchUp) const;
    // The percent row, or past the last row the ordinary level, that holds the values drawn.
    unsigned PercentLevel() const;

    // The scaler's fit, from the level given, of the fresh series.
    unsigned FitFrom(unsigned level) const;
    // The highest value fresh_[first] to fresh_[last - 1] draw.
    double Highest(size_t first, size_t last) const;
    // The lowest ordinary level whose top holds the value.
    unsigned LevelHolding(double value) const;

    const IScaler* scaler_;
    bool catchingUp_ = false;

    // The choice being made: its view, fit window and series. Kept so that ticks allocate nothing
    // once grown.
    View view_;
    double since_ = 0;  // the time at the plot's left edge
    double window_ = 0;
    size_t drawnOthers_ = 0;  // series drawn not in percent, fresh or not
    size_t drawnPercents_ = 0;
    // The fresh series, those not in percent first.
    std::vector<const IMetricDataSource*> fresh_;
    size_t freshOthers_ = 0;
};
