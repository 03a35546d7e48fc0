#include "views/SeriesPlotter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Band = SeriesPlotter::Band;
using Point = SeriesPlotter::Point;

std::vector<UI::Vec2> Plot(Band band, float right, const std::vector<Point>& points,
                           std::vector<UI::Vec2>* strip = nullptr)
{
    std::vector<UI::Vec2> line, band2;
    SeriesPlotter plotter(band, right, line, band2);
    for (const Point& p : points) plotter.Add(p);
    plotter.Finish();
    if (strip) *strip = band2;
    return line;
}

void ExpectPoints(const std::vector<UI::Vec2>& actual, const std::vector<UI::Vec2>& expected,
                  const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(actual[i].x, expected[i].x) << what << " point " << i;
        EXPECT_FLOAT_EQ(actual[i].y, expected[i].y) << what << " point " << i;
    }
}

// Sparse series (at most one sample per pixel) are drawn sample by sample: a line point each,
// and per sample the band's four vertices or the area's pair.
TEST(SeriesPlotterTest, OneSamplePerColumnGivesEverySamplesOwnVertices)
{
    const std::vector<Point> samples = {{99.5f, 10, 12, 8}, {97.2f, 20, 25, 15}, {95, 30, 30, 30}};
    std::vector<UI::Vec2> strip;
    std::vector<UI::Vec2> line = Plot(Band::kMinMax, 100, samples, &strip);
    ExpectPoints(line, {{99.5f, 10}, {97.2f, 20}, {95, 30}}, "min-max line");
    ExpectPoints(strip,
                 {{100.5f, 12},
                  {100.5f, 8},
                  {99.5f, 12},
                  {99.5f, 8},
                  {98.2f, 25},
                  {98.2f, 15},
                  {97.2f, 25},
                  {97.2f, 15},
                  {96, 30},
                  {96, 30},
                  {95, 30},
                  {95, 30}},
                 "min-max band");

    line = Plot(Band::kArea, 100, samples, &strip);
    ExpectPoints(line, {{99.5f, 10}, {97.2f, 20}, {95, 30}}, "area line");
    ExpectPoints(strip, {{99.5f, 10}, {99.5f, 12}, {97.2f, 20}, {97.2f, 25}, {95, 30}, {95, 30}},
                 "area band");
}

// A dense column keeps its span: the highest and lowest value in the order they came; the
// min-max band spans the column's widest range.
TEST(SeriesPlotterTest, DenseColumnKeepsItsExtremes)
{
    // Newest first within pixel 50: values (as y) 40, 10 (highest), 70 (lowest), 45, 42.
    const std::vector<Point> samples = {{50.9f, 40, 41, 39},
                                        {50.7f, 10, 11, 5},
                                        {50.5f, 70, 80, 65},
                                        {50.3f, 45, 46, 44},
                                        {50.1f, 42, 43, 41}};
    std::vector<UI::Vec2> strip;
    const std::vector<UI::Vec2> line = Plot(Band::kMinMax, 100, samples, &strip);
    ExpectPoints(line, {{50.7f, 10}, {50.5f, 70}}, "line");
    ExpectPoints(strip, {{51.9f, 80}, {51.9f, 5}, {50.1f, 80}, {50.1f, 5}}, "band");

    struct Case {
        const char* name;
        std::vector<Point> samples;
        std::vector<UI::Vec2> line;
        std::vector<UI::Vec2> area;
    };
    const Case cases[] = {
        {"the lowest before the highest",
         {{5.9f, 40, 41, 0}, {5.5f, 90, 91, 0}, {5.4f, 5, 6, 0}, {5.1f, 50, 51, 0}},
         {{5.5f, 90}, {5.4f, 5}},
         {{5.5f, 90}, {5.5f, 91}, {5.4f, 5}, {5.4f, 6}}},
        {"extremes at the ends",
         {{5.9f, 1, 2, 0}, {5.5f, 50, 51, 0}, {5.1f, 99, 99, 0}},
         {{5.9f, 1}, {5.1f, 99}},
         {{5.9f, 1}, {5.9f, 2}, {5.1f, 99}, {5.1f, 99}}},
        {"a flat column gives one point",
         {{5.9f, 7, 8, 0}, {5.5f, 7, 8, 0}, {5.1f, 7, 8, 0}},
         {{5.9f, 7}},
         {{5.9f, 7}, {5.9f, 8}}},
    };
    for (const Case& c : cases) {
        std::vector<UI::Vec2> area;
        ExpectPoints(Plot(Band::kArea, 100, c.samples, &area), c.line, c.name);
        ExpectPoints(area, c.area, c.name);
    }
}

// Fault mended: the painting buffers were sized one point per pixel and filled one point per
// sample. However many samples arrive, a plot's series stays within MaxPoints, and samples
// beyond the right edge (a chart delay) share one column.
TEST(SeriesPlotterTest, MoreSamplesThanPixelsStayWithinTheBound)
{
    struct Case {
        const char* name;
        double first;  // x of the newest sample
        double step;   // pixels between samples
    };
    const Case cases[] = {
        {"1 kHz at 60 px/s", 400, 0.06},
        {"a sample every 1/100 pixel", 400, 0.01},
        {"far right of the plot", 100000, 0.5},
    };
    const float width = 400;
    for (const Case& c : cases) {
        std::vector<UI::Vec2> line, strip;
        SeriesPlotter plotter(Band::kMinMax, width, line, strip);
        size_t added = 0;
        for (double x = c.first; x >= -1; x -= c.step, ++added)
            plotter.Add({float(x), float(std::sin(x) * 50 + 50), 100, 0});
        plotter.Finish();
        EXPECT_GT(added, size_t(width)) << c.name;
        EXPECT_LE(line.size(), SeriesPlotter::MaxPoints(width)) << c.name;
        EXPECT_LE(strip.size(), SeriesPlotter::MaxPoints(width)) << c.name;
        EXPECT_GE(line.size(), size_t(width)) << c.name << ": every pixel column has a point";
    }
}

// Times out of order come back to columns already emitted: the output grows instead of
// running past a fixed size.
TEST(SeriesPlotterTest, RevisitedColumnsGrowTheOutput)
{
    std::vector<UI::Vec2> line, strip;
    SeriesPlotter plotter(Band::kArea, 10, line, strip);
    for (int i = 0; i < 1000; ++i) plotter.Add({i % 2 ? 2.5f : 7.5f, float(i), float(i), 0});
    plotter.Finish();
    EXPECT_EQ(line.size(), 1000u);
    EXPECT_EQ(strip.size(), 2000u);
}

}  // namespace
