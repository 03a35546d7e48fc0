#pragma once
// Turns the samples of one chart series, handed over newest first and already in pixels, into
// what the chart draws: a line through the values and a band as a triangle strip (the
// min-max range in line mode, the area down to the series below in stacked mode).
//
// A series can hold many samples per pixel (1 kHz at 60 pixels per second), so samples are
// reduced per pixel column: a column keeps its highest and lowest value, in the order they
// came, and in line mode one band quad over the column's extremes. A column with one sample
// gives exactly that sample's points, so sparse series are drawn unchanged. The output goes
// into the caller's vectors, which grow when a column is visited twice (times out of order)
// but never need more than MaxPoints for a plot of a given width otherwise.
#include "ui/Geometry.h"

#include <cstddef>
#include <vector>

class SeriesPlotter {
public:
    enum class Band {
        kMinMax,  // line mode: per sample (x + 1, low), (x + 1, high), (x, low), (x, high)
        kArea,    // stacked mode: per point (x, value), (x, low)
    };

    // One sample: x and the y of its value and of its band's two edges (kArea uses low only).
    struct Point {
        float x;
        float value;
        float low;
        float high;
    };

    // What one series of a plot of that many pixels needs (each column emits at most 2 line
    // points and 4 strip vertices; samples right of the plot share one column).
    static size_t MaxPoints(float plotWidth);

    // Empties both vectors; the points go there.
    SeriesPlotter(Band band, float rightEdge, std::vector<UI::Vec2>& line,
                  std::vector<UI::Vec2>& strip);

    // The next older sample.
    void Add(const Point& p);
    // Emits the last column; call once after the last Add.
    void Finish();

private:
    // A column's highest or lowest sample, and its place among the column's samples.
    struct Extreme {
        float x;
        float value;
        float low;
        unsigned order;
    };
    struct Column {
        float key = 0;
        float firstX = 0;
        float lastX = 0;
        Extreme highest{};  // the smallest y: the highest value
        Extreme lowest{};
        unsigned count = 0;
        float bandLow = 0;   // the lowest low edge (largest y)
        float bandHigh = 0;  // the highest high edge (smallest y)
    };

    static Extreme Pick(bool take, const Extreme& a, const Extreme& b);
    void Emit(const Extreme& e);
    void Flush();
    float ColumnOf(float x) const;

    Band band_;
    float rightColumn_;
    std::vector<UI::Vec2>& line_;
    std::vector<UI::Vec2>& strip_;
    Column column_;
};
