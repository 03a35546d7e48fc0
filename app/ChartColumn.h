#pragma once
// The main window's chart column: one GraphChart per row of the scrolling wrapper's grid. Metrics
// dragged from the metric list onto a gap between two charts make a new chart there, every chart
// has a close button, and the gaps open under the pointer while a metric is dragged over the
// column. The column's charts are saved into and restored from presets.<kind>.charts per kind of
// target ("tcp" or "android").
//
// The column must go before the timeline its charts are on: it removes its rows when destroyed.
#include "app/ChartList.h"
#include "ui/Container.h"
#include "ui/Grid.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class ActiveMetricsPool;
class ChartTimeline;
class GraphChart;
class RegionBuffer;
class ScrolledSplitWrapper;

class ChartColumn {
public:
    // Gap heights (twice the half gap) of the row dividers once no drag is under way.
    static constexpr float kInnerGap = 6;
    // Distance from the column's top and bottom edge within which a drag scrolls it.
    static constexpr float kScrollMargin = 30;
    // Creates the wrapper (see GetWrapper) with an empty grid whose drop callbacks are this
    // column's.
    ChartColumn(const UI::AllocationInfo& alloc, ChartTimeline& timeline, ActiveMetricsPool& pool,
                std::shared_ptr<RegionBuffer> regions);
    ~ChartColumn();
    ChartColumn(const ChartColumn&) = delete;
    ChartColumn& operator=(const ChartColumn&) = delete;

    // The scrolling frame to place in the window.
    const UI::Handle<ScrolledSplitWrapper>& GetWrapper() const { return wrapper_; }

    // Replaces every row: at least two charts, each showing what FitChart keeps of its list
    // (max_charts does not limit a restore).
    void RestoreCharts(const ChartList& charts);
    // Writes the charts top to bottom into presets.<kind>.charts; nothing while kind is empty.
    void SaveCharts(const std::string& kind) const;
    // The charts saved for kind, elements of the wrong type read as empty.
    static ChartList ReadPreset(const std::string& kind);

    // The close button's handler: the last two charts are emptied, others removed.
    void CloseChart(GraphChart* chart);

    // The grid's drop callbacks (row divider, column divider; UI::Grid::kNone for none).
    bool CanDropMetric(UI::DragDropEntity& entity, size_t row, size_t column) const;
    void OnDropMetric(UI::DragDropEntity& entity, size_t row, size_t column);

    // The window's drag operations; x and y in the window's coordinates.
    bool AcceptsDrag(UI::DragDropEntity& entity);
    void OnDragMove(const UI::Container& window, float x, float y);
    void OnDragEnd();
    // Every frame: the charts in view tick and keep their labels up to date, the others rest;
    // and the drop prompt's pulse while a drag is under way.
    void OnTick(float seconds);
    // Seconds since the drag started; negative when none is under way.
    float GetPromptPulseTime() const { return pulseTime_; }

private:
    struct Row;
    Row MakeRow();
    // The grid's rows become count rows of one cell each; the charts of the old rows go.
    void ReplaceRows(const UI::Grid::CellDesc* cells, int count);
    bool IsFull() const;
    // Tells the charts that came into view or left it since the last frame.
    void FollowView();
    // The row divider between two charts whose centre is nearest to y (the grid's client
    // coordinates); kNone with fewer than two rows.
    static size_t NearestInnerDivider(const UI::Grid& grid, float y);

    UI::AllocationInfo alloc_;
    ChartTimeline& timeline_;
    ActiveMetricsPool& pool_;
    std::shared_ptr<RegionBuffer> regions_;
    UI::Handle<ScrolledSplitWrapper> wrapper_;
    float pulseTime_ = -1;
    std::vector<UI::WeakHandle> inView_;  // the charts told they are in view
    std::vector<GraphChart*> shown_;      // scratch of FollowView
};
