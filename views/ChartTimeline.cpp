#include "views/ChartTimeline.h"

#include "settings/AppConfig.h"
#include "views/GraphChart.h"
#include "views/SeriesPlotter.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

namespace {

// A filter size from the settings; sizes below 1 (0, negative, NaN) filter over one value.
size_t FilterSize(const Config::Number& setting)
{
    return static_cast<size_t>(std::max<int64_t>(setting.GetInt64(), 1));
}

// Keeps the newest `size` values, then appends value: the queue holds up to size + 1.
void Push(std::deque<float>& queue, size_t size, float value)
{
    while (queue.size() > size) queue.pop_front();
    queue.push_back(value);
}

// How far a frame may lie off the filtered rate and still count as at it, for patterns and for
// the rolling average.
constexpr double kRateRatio = 1.5;
// Rolling averages off the median the same way this many frames in a row: the rate has changed.
constexpr int kRateChangeFrames = 3;

// +1 longer than ratio x rate, -1 shorter than rate / ratio, else 0.
int RateSide(double interval, double rate, double ratio)
{
    if (interval > ratio * rate) return 1;
    return ratio * interval < rate ? -1 : 0;
}

}  // namespace

ChartTimeline::ChartTimeline() : promptColor_(TheAppConfig.chart.prompt_color->GetColor()) {}

ChartTimeline::~ChartTimeline() = default;

// ---- time ----------------------------------------------------------------------------------

double ChartTimeline::GetSlidingSpeed()
{
    return TheAppConfig.chart.sliding_speed->GetInRange();
}

void ChartTimeline::Update(double clock, float interval)
{
    if (resumed_) {
        resumed_ = false;
        FollowPause(clock);
        return;
    }
    const AppConfig::Section_chart& chart = TheAppConfig.chart;
    const double threshold = chart.drift_protection_threshold->GetInRange();
    const size_t prefilter = FilterSize(*chart.framerate_prefilter_size);
    // Two prefilters' worth: enough to tell a pattern of uneven frames from a change of rate.
    Push(recentIntervals_, 2 * (prefilter + 1) - 1, interval);
    if (!averagedIntervals_.empty() && LeaveOut(clock, interval, threshold)) {
        FollowPause(clock);
        return;
    }
    Push(rawIntervals_, prefilter, interval);
    const float average = std::accumulate(rawIntervals_.begin(), rawIntervals_.end(), 0.0f) /
                          static_cast<float>(rawIntervals_.size());
    accumulated_ += average;
    Push(averagedIntervals_, FilterSize(*chart.framerate_median_filter_size), average);
    float median = Median();
    if (RateChanged(average, median)) {
        // The median would keep the old rate for half its filter, and now would run ahead of the
        // clock or fall behind it all that time.
        averagedIntervals_.assign(1, average);
        median = average;
        accumulated_ = clock;
    }
    Step(clock, median, threshold);
    FollowPause(clock);
}

// Whole-pixel steps of the filtered rate; each step's rounding is paid back against the
// accumulated time, and a gap of a pixel or more (a change of rate, a re-anchoring) a pixel a
// frame. Now never moves back: ahead of the allowed drift it waits for the accumulated time.
void ChartTimeline::Step(double clock, float median, double threshold)
{
    const double speed = GetSlidingSpeed();
    const double rate = static_cast<double>(median) * speed;
    const double gapBefore = (now_ - accumulated_) * speed;
    double pixels = std::abs(gapBefore + std::floor(rate)) < std::abs(gapBefore + std::ceil(rate))
                        ? std::floor(rate)
                        : std::ceil(rate);
    const double gap = gapBefore + pixels;
    if (gap >= 1 && pixels > 0)
        --pixels;
    else if (gap <= -1)
        ++pixels;
    const double next = now_ + pixels / speed;

    const double allowedDrift = threshold * median;
    if (std::abs(accumulated_ - clock) > allowedDrift) {
        rawIntervals_.clear();
        averagedIntervals_.clear();
        accumulated_ = clock;
    }
    if (next - accumulated_ > allowedDrift) return;
    if (accumulated_ - next > allowedDrift) return MoveNowTo(accumulated_);
    now_ = next;
}

// A frame far off the filtered rate stays out of the filters unless it belongs to a pattern of
// uneven frames: in them a single stall would dominate the average and, with few values there,
// the median and so the allowed drift, and now would run seconds ahead of the clock. Now moves to
// the clock instead. Once most recent frames are off the same way, the rate has changed beyond
// the allowed drift, and the filters start afresh from those frames.
bool ChartTimeline::LeaveOut(double clock, float interval, double threshold)
{
    const double median = Median();
    const int side = RateSide(interval, median, threshold);
    if (side == 0 || InPattern(side, median)) return false;
    double sum = 0;
    size_t count = 0;
    for (float recent : recentIntervals_) {
        if (RateSide(recent, median, threshold) != side) continue;
        sum += recent;
        ++count;
    }
    if (2 * count > recentIntervals_.size()) {
        const float rate = static_cast<float>(sum / static_cast<double>(count));
        rawIntervals_.assign(1, rate);
        averagedIntervals_.assign(1, rate);
        rateSide_ = 0;
        rateSideFrames_ = 0;
    }
    accumulated_ = clock;
    MoveNowTo(clock);
    return true;
}

// Frames off one way belong to a pattern when frames off the other way came with them and all of
// them average to the filtered rate (alternating or bursting frames at a steady rate).
bool ChartTimeline::InPattern(int side, double median) const
{
    double sum = 0;
    bool otherSide = false;
    for (float recent : recentIntervals_) {
        sum += recent;
        otherSide = otherSide || RateSide(recent, median, kRateRatio) == -side;
    }
    const double mean = sum / static_cast<double>(recentIntervals_.size());
    return otherSide && RateSide(mean, median, kRateRatio) == 0;
}

// The rolling average has stayed off the median the same way for a few frames.
bool ChartTimeline::RateChanged(float average, float median)
{
    const int side = RateSide(average, median, kRateRatio);
    rateSideFrames_ = side != 0 && side == rateSide_ ? rateSideFrames_ + 1 : (side != 0 ? 1 : 0);
    rateSide_ = side;
    if (rateSideFrames_ < kRateChangeFrames) return false;
    rateSide_ = 0;
    rateSideFrames_ = 0;
    return true;
}

void ChartTimeline::MoveNowTo(double time)
{
    const double speed = GetSlidingSpeed();
    now_ += std::max(0.0, std::round((time - now_) * speed)) / speed;
}

// A stop is no frame interval: in the filters it would count for several frames, and after a
// re-anchoring (a slow frame, as when a window comes over this one), with few intervals in them,
// it would be their median too and so widen the allowed drift: now would run seconds ahead of
// the clock and of every sample for those frames.
void ChartTimeline::ResumeFrames(double clock)
{
    rawIntervals_.clear();
    averagedIntervals_.clear();
    rateSide_ = 0;
    rateSideFrames_ = 0;
    accumulated_ = clock;
    MoveNowTo(clock);
    resumed_ = true;
    FollowPause(clock);
    for (GraphChart* chart : charts_) chart->NoteFramesStopped();
}

void ChartTimeline::FollowPause(double clock)
{
    if (paused_) {
        pauses_.back().end = now_;
    } else if (pausePending_) {
        pauses_.back().end = clock;
        pausePending_ = false;
    }
}

// The upper median: for an even count the upper of the two middle values.
float ChartTimeline::Median()
{
    medianScratch_.assign(averagedIntervals_.begin(), averagedIntervals_.end());
    const auto middle = medianScratch_.begin() + medianScratch_.size() / 2;
    std::nth_element(medianScratch_.begin(), middle, medianScratch_.end());
    return *middle;
}

void ChartTimeline::SetPaused(bool paused, double time)
{
    if (paused == paused_) return;
    if (!paused) {
        pauses_.back().end = time;
        pausePending_ = false;
        paused_ = false;
        return;
    }
    const double oldEnd = pauses_.empty() ? 0 : pauses_.back().end;
    pauses_.push_back(PauseInterval{time, time});
    pausePending_ = true;
    paused_ = true;
    // Keeps the total paused time continuous: a pause that has just begun adds nothing yet.
    pauseOffset_ += oldEnd - time;
}

double ChartTimeline::GetTotalPausedTime() const
{
    return pauseOffset_ + (pauses_.empty() ? 0 : pauses_.back().end);
}

double ChartTimeline::MapTime(double t) const
{
    double offset = 0;
    for (auto pause = pauses_.rbegin(); pause != pauses_.rend(); ++pause) {
        if (pause->begin < t) {
            t = std::max(t, pause->end);
            break;
        }
        offset += pause->end - pause->begin;
    }
    return t + offset;
}

double ChartTimeline::TimeToX(double t, double reference, double right) const
{
    return right + (MapTime(t) - reference) * GetSlidingSpeed();
}

// ---- charts --------------------------------------------------------------------------------

void ChartTimeline::AddChart(GraphChart* chart)
{
    charts_.push_back(chart);
    ++tickColumns_[chart->GetTickColumnWidth()];
}

void ChartTimeline::RemoveChart(GraphChart* chart)
{
    // From the newest: a column goes away from its last chart up, so each is found at once.
    auto it = std::find(charts_.rbegin(), charts_.rend(), chart);
    if (it == charts_.rend()) return;
    charts_.erase(std::next(it).base());
    DropTickColumn(chart->GetTickColumnWidth());
}

void ChartTimeline::MoveTickColumn(float from, float to)
{
    DropTickColumn(from);
    ++tickColumns_[to];
}

void ChartTimeline::DropTickColumn(float width)
{
    auto it = tickColumns_.find(width);
    if (it != tickColumns_.end() && --it->second == 0) tickColumns_.erase(it);
}

float ChartTimeline::GetVisibleDuration() const
{
    return charts_.empty() ? 0.0f : charts_.front()->GetVisibleDuration();
}

double ChartTimeline::UnmapTime(double mapped) const
{
    // Between two pauses a time maps to itself plus the lengths of the newer pauses; a whole
    // pause maps to its end plus those lengths.
    double offset = 0;
    for (auto pause = pauses_.rbegin(); pause != pauses_.rend(); ++pause) {
        if (mapped > pause->end + offset) break;
        offset += pause->end - pause->begin;
    }
    return mapped - offset;
}

void ChartTimeline::UpdateChartLabels()
{
    for (GraphChart* chart : charts_) chart->UpdateLabels();
}

void ChartTimeline::SetStackedChartsEnabled(bool on)
{
    if (on == stackedChartsEnabled_) return;
    stackedChartsEnabled_ = on;
    for (GraphChart* chart : charts_) chart->SetStackedAllowed(on);
}

float ChartTimeline::GetTickColumnWidth() const
{
    return tickColumns_.empty() ? 0.0f : std::max(tickColumns_.rbegin()->first, 0.0f);
}

UI::Rect ChartTimeline::GetPlotRect(const GraphChart& chart) const
{
    const float tickColumn = GetTickColumnWidth();
    const UI::Vec2 size = chart.GetSize();
    const float labels = float(chart.GetSeriesCount()) * chart.GetLineHeight();
    return {0, 0, std::max(size.x - tickColumn, 0.0f), std::max(size.y - labels, 0.0f)};
}

void ChartTimeline::ResizeVertexBuffers(const GraphChart& resized)
{
    const size_t points = SeriesPlotter::MaxPoints(GetPlotRect(resized).width);
    lineBuffer_.reserve(points);
    stripBuffer_.reserve(points);
}
