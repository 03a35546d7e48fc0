#include "views/TimeAxisCursor.h"

#include "views/ChartTimeline.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The cursor must place every time exactly where MapTime does, whatever the order of the
// walk: times inside pauses, on their edges, between and before them, rising again.
TEST(TimeAxisCursorTest, MapsLikeMapTime)
{
    ChartTimeline timeline;
    timeline.SetPaused(true, 10);
    timeline.SetPaused(false, 12);
    timeline.SetPaused(true, 20);
    timeline.SetPaused(false, 25);
    timeline.SetPaused(true, 30);
    timeline.SetPaused(false, 30.5);

    struct Case {
        const char* name;
        std::vector<double> times;
    };
    const Case cases[] = {
        {"descending across every pause",
         {40, 31, 30.5, 30.2, 30, 29, 25, 22, 20, 19.99, 12, 11, 10, 9, 0, -5}},
        {"equal times", {22, 22, 22, 11, 11}},
        {"a later time restarts the walk", {35, 21, 8, 26, 11, 31, 5}},
    };
    for (const Case& c : cases) {
        TimeAxisCursor cursor(timeline.GetPauses());
        for (double t : c.times)
            EXPECT_DOUBLE_EQ(cursor.Map(t), timeline.MapTime(t)) << c.name << ", t " << t;
    }
}

}  // namespace
