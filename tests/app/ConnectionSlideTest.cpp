/*
 * Checks ConnectionSlide, a timer that runs between closed and open over a duration, by replaying
 * scripts of open, close and tick events and checking the state, time and eased progress after
 * each one. Open and Close only change the state. Advance moves the time by dt toward the duration
 * or back toward zero. GetProgress maps time over duration into 0..1. The duration is passed to
 * each Advance and GetProgress call rather than stored, so the tests also cover a zero duration
 * and one that shrinks mid-slide.
 */
#include "app/ConnectionSlide.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One step of a slide's life: an event, then where the slide stands.
struct Step {
    char event;  // 'o' open, 'c' close, 't' tick of dt seconds
    // Read only for 't' steps; open and close steps carry 0.
    float dt;
    // Expected state and time right after the event; the time is compared within 1e-6.
    ConnectionSlide::State state;
    float time;
};

struct Case {
    const char* name;
    float duration;
    std::vector<Step> steps;
};

TEST(ConnectionSlideTest, StatesFollowOpenCloseAndTicks)
{
    using S = ConnectionSlide;
    // Each case starts from a fresh slide. In the closing case the time runs back down: 0.3 less
    // 0.1 gives 0.2. A 0.5 tick would pass zero, so the time stops at 0 and the state becomes
    // kClosed.
    const Case cases[] = {
        {"opens over the duration",
         0.4f,
         {{'o', 0, S::kOpening, 0},
          {'t', 0.25f, S::kOpening, 0.25f},
          {'t', 0.25f, S::kOpen, 0.4f},
          {'t', 1, S::kOpen, 0.4f}}},
        {"closes back from where it stands",
         0.4f,
         {{'o', 0, S::kOpening, 0},
          {'t', 0.3f, S::kOpening, 0.3f},
          {'c', 0, S::kClosing, 0.3f},
          {'t', 0.1f, S::kClosing, 0.2f},
          {'t', 0.5f, S::kClosed, 0}}},
        {"a server while opening or open starts nothing",
         0.4f,
         {{'o', 0, S::kOpening, 0},
          {'t', 0.1f, S::kOpening, 0.1f},
          {'o', 0, S::kOpening, 0.1f},
          {'t', 1, S::kOpen, 0.4f},
          {'o', 0, S::kOpen, 0.4f}}},
        {"closing from closed ends at the next tick",
         0.4f,
         {{'c', 0, S::kClosing, 0}, {'t', 0, S::kClosed, 0}}},
        {"closing while closing keeps going",
         0.4f,
         {{'o', 0, S::kOpening, 0},
          {'t', 1, S::kOpen, 0.4f},
          {'c', 0, S::kClosing, 0.4f},
          {'t', 0.1f, S::kClosing, 0.3f},
          {'c', 0, S::kClosing, 0.3f}}},
        {"a zero duration opens and closes at the next tick",
         0,
         {{'o', 0, S::kOpening, 0},
          {'t', 0.02f, S::kOpen, 0},
          {'c', 0, S::kClosing, 0},
          {'t', 0.02f, S::kClosed, 0}}},
    };
    for (const Case& c : cases) {
        ConnectionSlide slide;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (step.event == 'o') slide.Open();
            if (step.event == 'c') slide.Close();
            if (step.event == 't') slide.Advance(step.dt, c.duration);
            // Names the case and step index, so a failing check points at one step of one script.
            const std::string where = std::string(c.name) + ", step " + std::to_string(i);
            EXPECT_EQ(slide.GetState(), step.state) << where;
            EXPECT_NEAR(slide.GetTime(), step.time, 1e-6) << where;
            // Progress is checked for range after every step, including the zero-duration case
            // where time over duration would be 0/0.
            const float p = slide.GetProgress(c.duration);
            EXPECT_TRUE(p >= 0 && p <= 1) << where << ": progress " << p;
        }
    }
}

TEST(ConnectionSlideTest, ProgressEasesInAndOut)
{
    ConnectionSlide slide;
    // A new slide is closed at time 0, so progress is 0 before any Open.
    EXPECT_EQ(slide.GetProgress(0.4f), 0);
    slide.Open();
    EXPECT_EQ(slide.GetProgress(0.4f), 0);
    slide.Advance(0.1f, 0.4f);  // u = 1/4
    // u = 0.1 / 0.4 = 0.25, and the eased curve 3u^2 - 2u^3 gives 0.1875 - 0.03125 = 0.15625.
    EXPECT_NEAR(slide.GetProgress(0.4f), 3 * 0.0625f - 2 * 0.015625f, 1e-6);
    slide.Advance(0.1f, 0.4f);
    // At u = 0.5 the curve gives 3/4 - 2/8 = 0.5, its midpoint.
    EXPECT_NEAR(slide.GetProgress(0.4f), 0.5f, 1e-6);
    slide.Advance(1, 0.4f);
    EXPECT_EQ(slide.GetProgress(0.4f), 1);
}

// A zero slide_time used to divide 0 by 0 while the slide was under way.
TEST(ConnectionSlideTest, ZeroDurationIsAnInstantSlide)
{
    ConnectionSlide slide;
    slide.Open();
    // With a zero duration, full progress is expected as soon as the slide is opening, before any
    // tick.
    EXPECT_EQ(slide.GetProgress(0), 1);
    slide.Advance(0.02f, 0);
    slide.Close();
    // After Close the zero-duration slide reads 0 at once.
    EXPECT_EQ(slide.GetProgress(0), 0);
}

// The setting can shrink while the list is open: the closing starts past the new duration.
TEST(ConnectionSlideTest, DurationShortenedMidSlideKeepsProgressInRange)
{
    ConnectionSlide slide;
    slide.Open();
    // The tick is far longer than the duration, so the time is capped at 0.35, the duration passed
    // to that call.
    slide.Advance(1, 0.35f);
    slide.Close();
    // Time 0.35 is past the new duration 0.1, so progress is clamped to 1 rather than reading 3.5.
    EXPECT_EQ(slide.GetProgress(0.1f), 1);
    slide.Advance(0.3f, 0.1f);
    // The closing tick takes 0.35 down to 0.05, which is half of 0.1, and the eased curve maps 0.5
    // to 0.5.
    EXPECT_NEAR(slide.GetProgress(0.1f), 0.5f, 1e-5);
}

}  // namespace
