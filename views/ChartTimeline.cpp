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
    const double speed = GetSlidingSpeed();
    if (!averagedIntervals_.empty() && !FitsFilteredRate(interval, threshold)) {
        if (!offRate_) {
            // A single stall (a long frame) or a stray short frame: in the filters it would
            // dominate the average and, with few values there, the median and so the allowed
            // drift, and now would run seconds ahead of the clock and of every sample. It stays
            // out; now moves to the clock by whole pixels, never back.
            offRate_ = true;
            accumulated_ = clock;
            now_ += std::max(0.0, std::round((clock - now_) * speed)) / speed;
            FollowPause(clock);
            return;
        }
        // A second one in a row: the rate has changed, and the filters learn it afresh.
        rawIntervals_.clear();
        averagedIntervals_.clear();
        accumulated_ = clock - interval;
    }
    offRate_ = false;
    Push(rawIntervals_, FilterSize(*chart.framerate_prefilter_size), interval);
    const float average = std::accumulate(rawIntervals_.begin(), rawIntervals_.end(), 0.0f) /
                          static_cast<float>(rawIntervals_.size());
    accumulated_ += average;
    Push(averagedIntervals_, FilterSize(*chart.framerate_median_filter_size), average);
    const float median = Median();

    // Whole-pixel steps; each step's rounding error is paid back against the accumulated time.
    const double lower = now_ + std::floor(median * speed) / speed;
    const double upper = now_ + std::ceil(median * speed) / speed;
    now_ = std::abs(lower - accumulated_) < std::abs(upper - accumulated_) ? lower : upper;

    const double allowedDrift = threshold * median;
    if (std::abs(accumulated_ - clock) > allowedDrift) {
        rawIntervals_.clear();
        averagedIntervals_.clear();
        accumulated_ = clock;
    }
    if (std::abs(now_ - accumulated_) > allowedDrift) now_ = accumulated_;
    FollowPause(clock);
}

// A stop is no frame interval: in the filters it would count for several frames, and after a
// re-anchoring (a slow frame, as when a window comes over this one), with few intervals in them,
// it would be their median too and so widen the allowed drift: now would run seconds ahead of
// the clock and of every sample for those frames.
void ChartTimeline::ResumeFrames(double clock)
{
    rawIntervals_.clear();
    averagedIntervals_.clear();
    accumulated_ = now_ = clock;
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

// Within the drift allowance of the rate the filters know, in both directions: a longer interval
// would put the accumulated time beyond it at once, and frames that much shorter after slow ones
// would let now run ahead of the clock by up to that allowance until the median caught up.
bool ChartTimeline::FitsFilteredRate(float interval, double threshold)
{
    const double median = Median();
    return interval <= threshold * median && threshold * interval >= median;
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
