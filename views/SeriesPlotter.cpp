#include "views/SeriesPlotter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kLinePointsPerColumn = 4;
constexpr size_t kStripPointsPerColumn = 8;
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
    const float key = ColumnOf(p.x);
    if (column_.count != 0 && key != column_.key) Flush();
    Column& c = column_;
    if (c.count == 0) {
        c.key = key;
        c.first = c.highest = c.lowest = p;
        c.highestOrder = c.lowestOrder = 0;
        c.bandLow = p.low;
        c.bandHigh = p.high;
    } else {
        if (p.value < c.highest.value) c.highest = p, c.highestOrder = c.count;
        if (p.value > c.lowest.value) c.lowest = p, c.lowestOrder = c.count;
        c.bandLow = std::max(c.bandLow, p.low);
        c.bandHigh = std::min(c.bandHigh, p.high);
    }
    c.last = p;
    ++c.count;
}

void SeriesPlotter::Finish()
{
    if (column_.count != 0) Flush();
}

void SeriesPlotter::Emit(const Point& p)
{
    line_.push_back({p.x, p.value});
    if (band_ == Band::kArea) {
        strip_.push_back({p.x, p.value});
        strip_.push_back({p.x, p.low});
    }
}

void SeriesPlotter::Flush()
{
    Column& c = column_;
    const unsigned lastOrder = c.count - 1;
    Emit(c.first);
    // The extremes in the order they came, each once, unless it is the first or the last.
    const bool highestFirst = c.highestOrder < c.lowestOrder;
    const Point& a = highestFirst ? c.highest : c.lowest;
    const Point& b = highestFirst ? c.lowest : c.highest;
    const unsigned aOrder = highestFirst ? c.highestOrder : c.lowestOrder;
    const unsigned bOrder = highestFirst ? c.lowestOrder : c.highestOrder;
    if (aOrder != 0 && aOrder != lastOrder) Emit(a);
    if (bOrder != 0 && bOrder != lastOrder && bOrder != aOrder) Emit(b);
    if (lastOrder != 0) Emit(c.last);
    if (band_ == Band::kMinMax) {
        // Newest first: the column's band runs from its first sample's right edge to its last
        // sample's left edge.
        strip_.push_back({c.first.x + 1, c.bandLow});
        strip_.push_back({c.first.x + 1, c.bandHigh});
        strip_.push_back({c.last.x, c.bandLow});
        strip_.push_back({c.last.x, c.bandHigh});
    }
    c.count = 0;
}
