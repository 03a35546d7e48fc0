#pragma once
// The shared time base of the main window's charts: their right edge shows the same predicted
// "now", which advances by whole pixels at chart.sliding_speed so that the plots scroll without
// jitter when frame times vary, stays within a few frames of the real clock, and stands still
// during pauses, which take no room on the time axis. It also lists the charts.
//
// The time side (Update, SetPaused and the mapping of times onto the axis) is complete here;
// the chart side (the charts' shared painting buffers, flags and labels) builds on the chart
// list below.
#include <cstddef>
#include <deque>
#include <vector>

class GraphChart;

// Seconds in the timeline's time base.
struct PauseInterval {
    double begin;
    double end;
};

class ChartTimeline {
public:
    ChartTimeline();
    ~ChartTimeline();
    ChartTimeline(const ChartTimeline&) = delete;
    ChartTimeline& operator=(const ChartTimeline&) = delete;

    // ---- time ----
    // Once per frame: the UI clock and the frame's measured interval.
    void Update(double clock, float interval);
    // Starts or ends a pause at time; a repeated state changes nothing.
    void SetPaused(bool paused, double time);

    // The predicted time at the charts' right edge.
    double GetNow() const { return now_; }
    // The running sum of averaged frame intervals, re-anchored to the clock on drift.
    double GetAccumulatedTime() const { return accumulated_; }
    bool IsPaused() const { return paused_; }
    // Oldest first; the last one's end follows now while the pause lasts.
    const std::vector<PauseInterval>& GetPauses() const { return pauses_; }
    double GetTotalPausedTime() const;
    // t on the axis: moved right by every pause that begins at or after it, and out of a pause
    // it falls in to that pause's end.
    double MapTime(double t) const;
    // The x of time t on a plot whose right edge shows the reference time.
    double TimeToX(double t, double reference, double right) const;
    // chart.sliding_speed within its declared range.
    static double GetSlidingSpeed();

    // ---- charts ----
    // Charts add themselves when constructed and remove themselves when destroyed.
    void AddChart(GraphChart* chart) { charts_.push_back(chart); }
    void RemoveChart(GraphChart* chart);
    size_t GetChartCount() const { return charts_.size(); }
    GraphChart* GetChart(size_t index) const { return charts_[index]; }

private:
    float Median();

    std::vector<GraphChart*> charts_;  // in creation order, not owned
    std::vector<PauseInterval> pauses_;
    std::deque<float> rawIntervals_;       // the last frame intervals
    std::deque<float> averagedIntervals_;  // their last rolling averages
    std::vector<float> medianScratch_;
    double pauseOffset_ = 0;  // plus the last pause's end: the total paused time
    double now_ = 0;
    double accumulated_ = 0;
    bool paused_ = false;
    bool pausePending_ = false;
};
