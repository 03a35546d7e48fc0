#pragma once
// The shared time base of the main window's charts: their right edge shows the same predicted
// "now", which advances by whole pixels at chart.sliding_speed so that the plots scroll without
// jitter when frame times vary, stays within a few frames of the real clock, and stands still
// during pauses, which take no room on the time axis. It also lists the charts.
//
// The chart side lists the charts, gives them plots of one width aligned on the right, lends
// them two vertex buffers for painting, and holds the flags every chart consults.
#include "ui/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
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
    // The first frame after frames stopped (the window was hidden), before the charts tick: now
    // starts again at the clock and the filters afresh, without the stop (this frame's interval
    // spans it), and every chart shows the level of its data now.
    void ResumeFrames(double clock);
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
    // Charts add themselves when constructed and remove themselves when destroyed, with the
    // tick column they have at that moment.
    void AddChart(GraphChart* chart);
    void RemoveChart(GraphChart* chart);
    // A listed chart's tick column changed its width.
    void MoveTickColumn(float from, float to);
    size_t GetChartCount() const { return charts_.size(); }
    GraphChart* GetChart(size_t index) const { return charts_[index]; }

    // How much time the first chart's plot shows, pauses removed; 0 without charts.
    float GetVisibleDuration() const;
    // The earliest time whose mapped time (MapTime) is at least mapped; a mapped time that a
    // pause covers gives that pause's beginning.
    double UnmapTime(double mapped) const;
    // Rebuilds the value labels of every chart in view (GraphChart::SetInView).
    void UpdateChartLabels();

    // Whether charts may be stacked (breakdown_metrics_enabled); a change reaches every chart.
    void SetStackedChartsEnabled(bool on);
    bool IsStackedChartsEnabled() const { return stackedChartsEnabled_; }
    // Whether metrics that are not public are drawn (private_metrics_enabled).
    void SetPrivateMetricsEnabled(bool on) { privateMetricsEnabled_ = on; }
    bool IsPrivateMetricsEnabled() const { return privateMetricsEnabled_; }
    // The colour of the charts' drop prompt (0xAABBGGRR); chart.prompt_color at construction.
    void SetPromptColor(uint32_t color) { promptColor_ = color; }
    uint32_t GetPromptColor() const { return promptColor_; }

    // The plot of a chart: from its client origin, as wide as its client area less the widest
    // tick column of all charts (so that all plots share one width and right edge), as high as
    // its client area less its label rows.
    UI::Rect GetPlotRect(const GraphChart& chart) const;
    // The widest tick column of all charts; 0 without charts.
    float GetTickColumnWidth() const;
    // The shared painting buffers, reserved for the widest plot (grown when a chart needs more).
    std::vector<UI::Vec2>& GetLineBuffer() { return lineBuffer_; }
    std::vector<UI::Vec2>& GetStripBuffer() { return stripBuffer_; }
    // Reserves the buffers for the plot of a chart that was resized: once every chart has been
    // laid out they fit the widest.
    void ResizeVertexBuffers(const GraphChart& resized);

private:
    float Median();
    bool LeaveOut(double clock, float interval, double threshold);
    bool InPattern(int side, double median) const;
    bool RateChanged(float average, float median);
    void Step(double clock, float median, double threshold);
    // Forward to time by whole pixels; never back.
    void MoveNowTo(double time);
    // A pause's end follows now while it lasts, and the clock once it is pending.
    void FollowPause(double clock);
    void DropTickColumn(float width);

    std::vector<GraphChart*> charts_;  // in creation order, not owned
    // How many charts have a tick column of each width: every plot's width needs the widest,
    // and a column of thousands of charts can't scan them all for each chart it lays out.
    std::map<float, size_t> tickColumns_;
    std::vector<UI::Vec2> lineBuffer_;
    std::vector<UI::Vec2> stripBuffer_;
    std::vector<PauseInterval> pauses_;
    std::deque<float> rawIntervals_;       // the last frame intervals
    std::deque<float> averagedIntervals_;  // their last rolling averages
    std::deque<float> recentIntervals_;    // the last intervals, those left out too
    std::vector<float> medianScratch_;
    double pauseOffset_ = 0;  // plus the last pause's end: the total paused time
    double now_ = 0;
    double accumulated_ = 0;
    bool paused_ = false;
    bool pausePending_ = false;
    bool resumed_ = false;    // the next Update's interval spans a stop of the frames
    int rateSide_ = 0;        // which way the last rolling average lay off the median
    int rateSideFrames_ = 0;  // for how many frames in a row
    uint32_t promptColor_;
    bool stackedChartsEnabled_ = false;
    bool privateMetricsEnabled_ = false;
};
