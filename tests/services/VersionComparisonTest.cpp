/*
 * Checks the two version comparisons, each returning -1, 0 or 1. Triples compare major, then
 * minor, then build as signed numbers. Driver versions are dotted text read as four numeric parts:
 * missing parts count as zero, text that is not a number reads as zero, and parts after the fourth
 * are ignored.
 */
#include "services/VersionComparison.h"

#include <gtest/gtest.h>

TEST(VersionComparisonTest, TriplesCompareMajorThenMinorThenBuild)
{
    struct Case {
        VersionTriple a, b;
        int32_t expected;
    } const cases[] = {
        {{20, 1, 1582212073}, {20, 2, 0}, -1},
        {{20, 2, 0}, {20, 1, 1582212073}, 1},
        {{20, 1, 1582212073}, {20, 1, 1582212073}, 0},
        {{19, 9, 9}, {20, 0, 0}, -1},
        {{21, 0, 0}, {20, 99, 99}, 1},
        {{20, 1, 5}, {20, 1, 6}, -1},
        {{-1, 0, 0}, {0, 0, 0}, -1},  // signed, not unsigned
    };
    for (const Case& c : cases) {
        // Prints both triples so a failing case can be told apart in the output.
        SCOPED_TRACE(testing::Message()
                     << c.a.major << "." << c.a.minor << "." << c.a.build << " vs " << c.b.major
                     << "." << c.b.minor << "." << c.b.build);
        EXPECT_EQ(CompareVersionTriples(c.a, c.b), c.expected);
    }
}

TEST(VersionComparisonTest, DriverVersionsCompareFourDottedParts)
{
    struct Case {
        const char* a;
        const char* b;
        int32_t expected;
    } const cases[] = {
        {"10.18.14.5067", "10.18.14.5074", -1},
        {"10.18.14.5074", "10.18.14.5067", 1},
        {"10.18", "10.18.0.0", 0},
        {"", "0.0.0.0", 0},
        {"abc", "0.0.0.1", -1},
        {"9.0.0.0", "10.0.0.0", -1},  // numbers, not texts
        {"1.2.3.4.5", "1.2.3.4", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(CompareDriverVersions(c.a, c.b), c.expected);
    }
}
