#include "views/SeriesPlotter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kLinePointsPerColumn = 2;
constexpr size_t kStripPointsPerColumn = 4;
// The columns left of the plot's first pixel and right of its last that a series can reach.
constexpr size_t kExtraColumns = 3;

}  // namespace

size_t SeriesPlotter::MaxPoints(float plotWidth)
{
    const size_t columns = size_t(std::ceil(std::max(plotWidth, 0.0f))) + kExtraColumns;
    return columns * std::max(kLinePointsPerColumn, kStripPointsPerColumn);
}

SeriesPlotter::SeriesPlotter(Band band, float rightEdge, std::vector<UI::Vec2>& line,
                             std::vector<UI::Vec2>& strip)
    : band_(band),
      rightColumn_(std::floor(rightEdge) + 1),
      line_(line),
      strip_(strip)
{
    line_.clear();
    strip_.clear();
}

// Samples beyond the right edge (a chart delay, a clock ahead of the timeline) share the first
// column right of it, so their number never matters.
float SeriesPlotter::ColumnOf(float x) const
{
    return x > rightColumn_ ? rightColumn_ : std::floor(x);
}

void SeriesPlotter::Add(const Point& p)
{
    Column& c = column_;
    // Most samples fall into the column of the one before: no rounding for them.
    const bool same = c.count != 0 && p.x >= c.key && (p.x < c.key + 1 || c.key == rightColumn_);
    if (c.count != 0 && !same) Flush();
    if (c.count == 0) {
        c.key = ColumnOf(p.x);
        c.firstX = p.x;
        c.highest = c.lowest = Extreme{p.x, p.value, p.low, 0};
        c.bandLow = p.low;
        c.bandHigh = p.high;
    } else {
        // Selects rather than branches: which sample is the extreme is noise.
        const Extreme e{p.x, p.value, p.low, c.count};
        c.highest = Pick(p.value < c.highest.value, e, c.highest);
        c.lowest = Pick(p.value > c.lowest.value, e, c.lowest);
        c.bandLow = std::max(c.bandLow, p.low);
        c.bandHigh = std::min(c.bandHigh, p.high);
    }
    c.lastX = p.x;
    ++c.count;
}

SeriesPlotter::Extreme SeriesPlotter::Pick(bool take, const Extreme& a, const Extreme& b)
{
    return {take ? a.x : b.x, take ? a.value : b.value, take ? a.low : b.low,
            take ? a.order : b.order};
}

void SeriesPlotter::Finish()
{
    if (column_.count != 0) Flush();
}

void SeriesPlotter::Emit(const Extreme& e)
{
    line_.push_back({e.x, e.value});
    if (band_ == Band::kArea) {
        strip_.push_back({e.x, e.value});
        strip_.push_back({e.x, e.low});
    }
}

void SeriesPlotter::Flush()
{
    Column& c = column_;
    // The extremes in the order they came: a column one pixel wide shows the span between
    // them whatever lies on its way, and the vertices stay within two per column.
    const bool highestFirst = c.highest.order <= c.lowest.order;
    Emit(highestFirst ? c.highest : c.lowest);
    if (c.highest.order != c.lowest.order) Emit(highestFirst ? c.lowest : c.highest);
    if (band_ == Band::kMinMax) {
        // Newest first: the column's band runs from its first sample's right edge to its last
        // sample's left edge.
        strip_.push_back({c.firstX + 1, c.bandLow});
        strip_.push_back({c.firstX + 1, c.bandHigh});
        strip_.push_back({c.lastX, c.bandLow});
        strip_.push_back({c.lastX, c.bandHigh});
    }
    c.count = 0;
}
