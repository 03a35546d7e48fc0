#pragma once
// The chart of the main window's chart column: a plot sliding with the shared ChartTimeline,
// of up to four dragged metrics (more from a breakdown group), with a value axis on the right,
// a label row per series at the bottom, the region marks and a time grid. Line mode draws each
// series as a line over its min-max band; stacked mode draws the series as areas on top of
// each other with one outline on top. The axis snaps to the levels of its IScaler and glides
// between them. Metrics arrive by drag and drop ("orv/data/metric" payloads) or AddMetric.
#include "ui/Handle.h"
#include "ui/TextLayout.h"
#include "ui/Window.h"
#include "views/ChartAxis.h"
#include "views/ChartMetricLimit.h"
#include "views/IScaler.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {
class ImageButton;
class TickSubscription;
}  // namespace UI
class ChartTimeline;
class IMetricBuffer;
class IMetricDragDrop;
class MetricBufferViewModel;
class RegionBuffer;

class GraphChart : public UI::Window {
public:
    static constexpr int32_t kLineMode = 0;
    static constexpr int32_t kStackedMode = 1;
    static constexpr size_t kMaxMetrics = kMaxChartMetrics;

    // A chart in line mode on the timeline (which must outlive it), owning the scaler.
    static UI::Handle<GraphChart> Create(const UI::AllocationInfo& alloc, ChartTimeline* timeline,
                                         std::unique_ptr<IScaler> scaler);
    GraphChart(const UI::AllocationInfo& alloc, ChartTimeline* timeline,
               std::unique_ptr<IScaler> scaler, int32_t mode);

    // Appends a series showing the buffer, drawn as the mode draws it; null is ignored.
    void AddMetric(std::shared_ptr<IMetricBuffer> buffer);
    void RemoveAllMetrics();
    size_t GetSeriesCount() const { return series_.size(); }
    const std::shared_ptr<MetricBufferViewModel>& GetSeries(size_t index) const
    {
        return series_[index];
    }

    // Rebuilds the series for the mode (kLineMode or kStackedMode), even when it is the same.
    void SetMode(int32_t mode);
    int32_t GetMode() const { return mode_; }
    // The modes of the table, in its order: what works on every mode walks these.
    static std::vector<int32_t> GetModes();
    // The colour of series index in a chart of the mode (ChartColors.h: stacked series leave
    // chart.colors entry 0 to the outline on top).
    static uint32_t SeriesColor(size_t index, int32_t mode);
    // Whether the mode is offered only while stacking is allowed.
    static bool NeedsStacking(int32_t mode);
    // The timeline's stacked-charts flag as this chart applies it: switching it off returns a
    // chart in a mode that needs stacking to line mode and drops its title.
    void SetStackedAllowed(bool allowed);
    bool IsStackedAllowed() const { return stackedAllowed_; }
    // A stacked chart fits its axis to the sum of its series.
    void SetSummedMaximum(bool summed) { summedMaximum_ = summed; }
    bool IsSummedMaximum() const { return summedMaximum_; }
    void SetTitle(const std::wstring& title) { title_ = title; }
    const std::wstring& GetTitle() const { return title_; }
    void SetRegionBuffer(std::shared_ptr<RegionBuffer> regions) { regions_ = std::move(regions); }

    // The low, value and high texts of each series' own metric over the visible duration.
    void UpdateLabels();
    struct Labels {
        std::wstring low;
        std::wstring value;
        std::wstring high;
    };
    const Labels& GetLabels(size_t index) const { return labels_[index]; }

    // The time span ending at the timeline's now that the plot shows, pauses removed.
    float GetVisibleDuration() const;
    // The width right of the plot that the tick labels take.
    float GetTickColumnWidth() const { return tickLabelWidth_ + blankWidth_; }
    unsigned GetCurrentLevel() const { return currentLevel_; }
    unsigned GetTargetLevel() const { return targetLevel_; }
    const std::vector<ScaleTick>& GetCurrentTicks() const { return currentTicks_; }
    const std::vector<ScaleTick>& GetTargetTicks() const { return targetTicks_; }
    bool IsHovered() const { return hover_; }
    bool IsDragActive() const { return dragActive_; }
    bool IsTicking() const { return tick_ != nullptr; }
    // Whether the chart is where it can be seen (the default). Out of view it receives no ticks
    // and keeps its labels, so that charts no one sees cost nothing a frame; coming into view it
    // takes up both again, and shows at once the level its data calls for.
    void SetInView(bool inView);
    bool IsInView() const { return inView_; }
    // Frames stopped for a while (the window was hidden): the next tick shows at once the level
    // the data call for then. A slow frame is no stop: the fit holds at every frame rate.
    void NoteFramesStopped() { axis_.CatchUp(); }
    // Shows the other mode and switches to it; shown while stacking is allowed.
    UI::ImageButton* GetModeButton() const { return modeButton_.Get(); }

    int GetCursor(float x, float y) override;
    bool AcceptsDrag(UI::DragDropEntity& entity) override;
    void OnDragMove(UI::DragDropEntity& entity, float x, float y) override;
    void OnDragEnd() override;
    bool OnDragOver(int region, UI::DragDropEntity& entity, float x, float y) override;
    void OnDrop(UI::DragDropEntity& entity, float x, float y) override;
    void OnDragLeave() override;
    void OnResized(float width, float height) override;
    void OnPaint(UI::DrawContext& dc) override;
    void OnTick(float seconds) override;

protected:
    ~GraphChart() override;

private:
    struct Frame;
    struct Mode;
    static const std::vector<Mode>& ModeTable();
    // The row of the mode, or the row of a mode that shows no series.
    static const Mode& ModeOf(int32_t mode);
    static const char* ModeButtonSprite(int32_t mode);

    void ShowModeSprite();
    void SubscribeTick();
    bool IsCtrlDown() const;
    bool ShowsAnyUri(IMetricDragDrop& drop) const;
    void UpdatePreferredSize();
    void MeasureTicks();
    std::optional<ChartAxis::Choice> ChooseLevel();
    // Whether there was a level to show (some series drawn has samples).
    bool ShowLevelOfNow();
    bool IsShown(const MetricBufferViewModel& series) const;
    // Whether the painters draw the series of the index, and so the axis holds it.
    bool IsDrawn(size_t index) const;
    float TransitionProgress() const;
    float AxisTop(float progress) const;

    void PaintLabels(UI::DrawContext& dc, float width, float height);
    uint32_t LabelText(uint32_t color) const;
    void PaintTimeGrid(UI::DrawContext& dc, const Frame& f);
    void PaintLineSeries(UI::DrawContext& dc, const Frame& f);
    void PaintStackedSeries(UI::DrawContext& dc, const Frame& f);
    void PaintTicks(UI::DrawContext& dc, const Frame& f, const std::vector<ScaleTick>& ticks,
                    int alpha);
    void PaintRegionMarks(UI::DrawContext& dc, const Frame& f);
    void PaintBadge(UI::DrawContext& dc, uint32_t color, UI::Vec2 position, UI::Vec2 size);
    void PaintPrompt(UI::DrawContext& dc, const UI::Rect& plot);
    UI::Vec2 PromptCentre(const UI::Rect& plot, UI::Vec2 promptSize) const;
    float MeasureText(const std::wstring& text);

    ChartTimeline* timeline_;
    std::vector<std::shared_ptr<MetricBufferViewModel>> series_;  // bottom (first) to top
    std::vector<Labels> labels_;
    std::unique_ptr<IScaler> scaler_;
    ChartAxis axis_;  // of scaler_
    std::shared_ptr<RegionBuffer> regions_;
    unsigned currentLevel_ = 0;
    unsigned targetLevel_ = 0;
    float elapsed_ = 0;  // of the running level transition
    std::vector<ScaleTick> currentTicks_;
    std::vector<ScaleTick> targetTicks_;
    int barSprite_;
    int badgeSprite_;
    int rectSprite_;
    int chartSprite_;
    int plateSprite_;                             // under the drop prompt
    uint32_t labelBackground_ = 0;                // what lies under the label rows' texts
    std::unique_ptr<UI::TickSubscription> tick_;  // only while there are series and in view
    bool hover_ = false;                          // an accepted drag is over the chart
    bool dragActive_ = false;                     // a metric drag is in progress anywhere
    // The dragged row's name as the list draws it at the pointer: its width in the chart's font
    // (the list's too), and the pointer in client coordinates once it has moved.
    float dragNameWidth_ = 0;
    std::optional<UI::Vec2> dragPointer_;
    int32_t mode_;
    bool summedMaximum_ = false;
    std::wstring title_;
    bool stackedAllowed_;
    bool inView_ = true;
    UI::Handle<UI::ImageButton> modeButton_;
    float tickLabelWidth_ = 0;
    float blankWidth_ = 0;

    // Scratch, kept so that painting and ticks allocate nothing once grown.
    std::vector<ChartAxis::Series> drawn_;
    UI::TextLayout layout_;
    std::wstring text_;
};
