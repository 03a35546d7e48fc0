#include "views/GraphChart.h"

#include "server/FormatMetricValue.h"
#include "settings/AppConfig.h"
#include "ui/Colors.h"
#include "ui/DraggedName.h"
#include "ui/DrawContext.h"
#include "ui/Font.h"
#include "ui/ISystemLayer.h"
#include "ui/ImageButton.h"
#include "ui/KeyCodes.h"
#include "ui/SpriteAtlas.h"
#include "ui/WindowManager.h"
#include "views/ChartColors.h"
#include "views/ChartTimeline.h"
#include "views/IMetricDragDrop.h"
#include "views/MetricBufferStackVM.h"
#include "views/MetricBufferViewModel.h"
#include "views/RegionBuffer.h"
#include "views/SeriesPlotter.h"
#include "views/TimeAxisCursor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr uint32_t kOpaque = 0xFF000000;
constexpr uint32_t kGrey = 0xFF7F7F7F;
constexpr uint32_t kUntickedGrey = 0x999999;
constexpr uint32_t kHoverTint = 0x8FFFFFFF;
constexpr int kMaxGridLines = 1000;
constexpr float kTitleGap = 10;
constexpr float kSeparatorGap = 5;
constexpr float kLabelRowsBesideSeries = 3;
const char kLineModeSprite[] = "orv/linechart";
const char kStackedModeSprite[] = "orv/stackchart";
constexpr float kModeButtonY = 10;

const wchar_t kPercentUnits[] = L"%";
const wchar_t kInactive[] = L" (inactive)";
const wchar_t kPromptEmpty[] = L"Drag&Drop a metric here";
const wchar_t kPromptAppend[] = L"Drag&Drop a metric here. Hold Ctrl to append";
// The drop prompt's plate reaches this far beyond its text.
constexpr float kPlateMarginX = 6;
constexpr float kPlateMarginY = 2;

int OpacitySetting(const Config::Number* setting)
{
    return std::clamp(setting->GetInt(), 0, 255);
}

std::shared_ptr<MetricBufferViewModel> MakeLineSeries(std::shared_ptr<IMetricBuffer> buffer,
                                                      MetricBufferViewModel*)
{
    return std::make_shared<MetricBufferLineVM>(std::move(buffer));
}

// On the top series when that is a stacked one, else at the bottom.
std::shared_ptr<MetricBufferViewModel> MakeStackedSeries(std::shared_ptr<IMetricBuffer> buffer,
                                                         MetricBufferViewModel* top)
{
    return std::make_shared<MetricBufferStackVM>(std::move(buffer),
                                                 dynamic_cast<MetricBufferStackVM*>(top));
}

}  // namespace

// What every painting step of one frame shares.
struct GraphChart::Frame {
    UI::Rect plot;
    float lineHeight;
    double reference;  // the time at the plot's right edge
    double speed;      // pixels per second
    float progress;    // of the level transition, 0 to 1
    float scale;       // pixels per value unit

    float Right() const { return plot.x + plot.width; }
    float Bottom() const { return plot.y + plot.height; }
    float Y(double value) const { return float(plot.y + plot.height - 1 - value * scale); }
};

// Everything in which one mode differs from another.
struct GraphChart::Mode {
    int32_t value;
    const char* sprite;  // the mode's picture on the button of the mode that leads to it
    bool summed;         // the axis fits the series' sum
    uint32_t (*seriesColor)(size_t index);  // ChartColors.h
    bool needsStacking;  // offered only while stacking is allowed, left for line mode after
    // The view model of a buffer added over the top series (null when there is none); a mode
    // without a maker shows no series.
    std::shared_ptr<MetricBufferViewModel> (*makeSeries)(std::shared_ptr<IMetricBuffer> buffer,
                                                         MetricBufferViewModel* top);
    void (GraphChart::*paintSeries)(UI::DrawContext& dc, const Frame& f);
    int32_t next;  // where the mode button leads
};

// One row a mode; a mode added to the program is one more row.
const std::vector<GraphChart::Mode>& GraphChart::ModeTable()
{
    static const std::vector<Mode> kModes = {
        {kLineMode, kLineModeSprite, false, &ChartLineSeriesColor, false, &MakeLineSeries,
         &GraphChart::PaintLineSeries, kStackedMode},
        {kStackedMode, kStackedModeSprite, true, &ChartStackedSeriesColor, true, &MakeStackedSeries,
         &GraphChart::PaintStackedSeries, kLineMode},
    };
    return kModes;
}

const GraphChart::Mode& GraphChart::ModeOf(int32_t mode)
{
    // Any other value: no series, and the button leads to line mode (this row's value is unused).
    static const Mode kNoSeries = {-1,    kLineModeSprite, false,   &ChartLineSeriesColor,
                                   false, nullptr,         nullptr, kLineMode};
    for (const Mode& row : ModeTable())
        if (row.value == mode) return row;
    return kNoSeries;
}

std::vector<int32_t> GraphChart::GetModes()
{
    std::vector<int32_t> modes;
    for (const Mode& row : ModeTable()) modes.push_back(row.value);
    return modes;
}

bool GraphChart::NeedsStacking(int32_t mode)
{
    return ModeOf(mode).needsStacking;
}

// The button shows the mode a click switches to.
const char* GraphChart::ModeButtonSprite(int32_t mode)
{
    return ModeOf(ModeOf(mode).next).sprite;
}

uint32_t GraphChart::SeriesColor(size_t index, int32_t mode)
{
    return ModeOf(mode).seriesColor(index);
}

UI::Handle<GraphChart> GraphChart::Create(const UI::AllocationInfo& alloc, ChartTimeline* timeline,
                                          std::unique_ptr<IScaler> scaler)
{
    return UI::MakeHandle<GraphChart>(alloc, timeline, std::move(scaler), kLineMode);
}

GraphChart::GraphChart(const UI::AllocationInfo& alloc, ChartTimeline* timeline,
                       std::unique_ptr<IScaler> scaler, int32_t mode)
    : UI::Window(alloc),
      timeline_(timeline),
      scaler_(std::move(scaler)),
      axis_(*scaler_),
      barSprite_(GetSpriteAtlas().Find("ui/bar")),
      badgeSprite_(GetSpriteAtlas().Find("orv/badge")),
      rectSprite_(GetSpriteAtlas().Find("ui/rect")),
      chartSprite_(GetSpriteAtlas().Find("orv/chart")),
      plateSprite_(GetSpriteAtlas().Find("orv/rounded_rect")),
      mode_(mode),
      stackedAllowed_(timeline->IsStackedChartsEnabled()),
      modeButton_(UI::ImageButton::Create(alloc, ModeButtonSprite(mode), -1, kModeButtonY))
{
    AddChild(modeButton_);
    // Listed before its ticks are measured: the timeline follows every change of their width.
    timeline_->AddChart(this);
    scaler_->GetTickLabels(currentLevel_, currentTicks_);
    scaler_->SetSummed(ModeOf(mode_).summed);
    MeasureTicks();
    SetSprite(chartSprite_, 0, kAllFromSprite);
    // The label rows' texts lie on the badge over the chart's own background.
    labelBackground_ = UI::BlendOver(GetSpriteAtlas().GetCentreColor(badgeSprite_, 0),
                                     GetSpriteAtlas().GetCentreColor(chartSprite_, 0));
    UpdatePreferredSize();
    modeButton_->SetVisible(stackedAllowed_);
    modeButton_->ClickCallback = [this] { SetMode(ModeOf(mode_).next); };
}

GraphChart::~GraphChart()
{
    // The owner's layout is not told about a chart that is going away.
    PreferredSizeCallback = nullptr;
    // A press the window manager still holds must not reach a chart that is gone.
    modeButton_->ClickCallback = nullptr;
    timeline_->RemoveChart(this);
    RemoveAllMetrics();
}

// ---- series ----------------------------------------------------------------------------------

void GraphChart::AddMetric(std::shared_ptr<IMetricBuffer> buffer)
{
    if (!buffer) return;
    const Mode& mode = ModeOf(mode_);
    if (!mode.makeSeries) return;
    std::shared_ptr<MetricBufferViewModel> model =
        mode.makeSeries(std::move(buffer), series_.empty() ? nullptr : series_.back().get());
    if (series_.empty()) SubscribeTick();
    series_.push_back(std::move(model));
    labels_.emplace_back();
    UpdatePreferredSize();
    UpdateLabels();
}

void GraphChart::RemoveAllMetrics()
{
    // From the top down, so that no stacked series outlives the one below it.
    while (!series_.empty()) series_.pop_back();
    labels_.clear();
    tick_.reset();
    UpdatePreferredSize();
}

void GraphChart::SubscribeTick()
{
    if (!inView_) return;
    if (UI::WindowManager* manager = GetWindowManager()) tick_ = manager->SubscribeTick(this);
}

void GraphChart::SetInView(bool inView)
{
    if (inView == inView_) return;
    inView_ = inView;
    if (!inView_) {
        tick_.reset();
        return;
    }
    if (series_.empty()) return;
    SubscribeTick();
    UpdateLabels();
    ShowLevelOfNow();
}

void GraphChart::SetMode(int32_t mode)
{
    mode_ = mode;
    scaler_->SetSummed(ModeOf(mode_).summed);
    ShowModeSprite();
    std::vector<std::shared_ptr<IMetricBuffer>> buffers;
    for (const auto& series : series_) buffers.push_back(series->GetBuffer());
    RemoveAllMetrics();
    for (auto& buffer : buffers) AddMetric(std::move(buffer));
}

void GraphChart::ShowModeSprite()
{
    modeButton_->SetSprite(GetSpriteAtlas().Find(ModeButtonSprite(mode_)), modeButton_->GetState(),
                           kAllFromSprite);
}

void GraphChart::SetStackedAllowed(bool allowed)
{
    if (allowed == stackedAllowed_) return;
    stackedAllowed_ = allowed;
    modeButton_->SetVisible(allowed);
    if (!allowed && NeedsStacking(mode_)) {
        SetMode(kLineMode);
        title_.clear();
    }
}

void GraphChart::UpdatePreferredSize()
{
    const float lineHeight = GetLineHeight();
    const float rows = kLabelRowsBesideSeries + float(std::max<size_t>(1, series_.size()));
    SetPreferredSize(GetPreferredSize().x, rows * lineHeight);
}

void GraphChart::UpdateLabels()
{
    if (!inView_) return;
    const double now = timeline_->GetNow();
    const double from = now - GetVisibleDuration();
    for (size_t i = 0; i < series_.size(); ++i) {
        // A row names one metric, so it shows that metric's own values: a stacked series'
        // samples hold the running top of the stack, which only the drawing wants.
        const IMetricDataSource& series = *series_[i]->GetBuffer();
        Labels& labels = labels_[i];
        const auto [low, high] = series.GetMinMax(from, now);
        const uint32_t count = series.Count();
        if (!(high >= low) || count == 0) {
            labels = Labels();
            continue;
        }
        labels.low = L"L:" + FormatMetricValue(low);
        labels.value = FormatMetricValue(series.GetSample(int32_t(count - 1)).value);
        labels.high = L"H:" + FormatMetricValue(high);
    }
}

float GraphChart::GetVisibleDuration() const
{
    const double now = timeline_->GetNow();
    const double width = timeline_->GetPlotRect(*this).width;
    return float(now - timeline_->UnmapTime(now - width / ChartTimeline::GetSlidingSpeed()));
}

// ---- scale -----------------------------------------------------------------------------------

float GraphChart::MeasureText(const std::wstring& text)
{
    UI::Font* font = GetFont();
    if (!font) return 0;
    font->LayoutText(text, layout_);
    return layout_.width;
}

void GraphChart::MeasureTicks()
{
    const float before = GetTickColumnWidth();
    float widest = 0;
    for (const auto* ticks : {&currentTicks_, &targetTicks_})
        for (const ScaleTick& tick : *ticks) widest = std::max(widest, MeasureText(tick.text));
    tickLabelWidth_ = widest;
    blankWidth_ = MeasureText(L" ");
    if (GetTickColumnWidth() != before) timeline_->MoveTickColumn(before, GetTickColumnWidth());
}

// What the chart draws is what counts.
std::optional<ChartAxis::Choice> GraphChart::ChooseLevel()
{
    drawn_.clear();
    for (size_t i = 0; i < series_.size(); ++i)
        if (IsDrawn(i))
            drawn_.push_back({series_[i].get(), series_[i]->GetUnits() == kPercentUnits});
    const bool stacked = ModeOf(mode_).summed;
    ChartAxis::View view;
    view.now = timeline_->GetNow();
    view.visible = GetVisibleDuration();
    view.summed = stacked;
    view.summedPercent = stacked && summedMaximum_;
    return axis_.Choose(currentLevel_, drawn_, view);
}

void GraphChart::OnTick(float seconds)
{
    if (series_.empty()) return;
    if (axis_.IsCatchingUp() && ShowLevelOfNow()) return;
    if (currentLevel_ != targetLevel_) {
        elapsed_ += seconds;
        if (elapsed_ < TheAppConfig.chart.scale_transition_time->GetFloat()) return;
        currentLevel_ = targetLevel_;
        currentTicks_.swap(targetTicks_);
        targetTicks_.clear();
        MeasureTicks();
        elapsed_ = 0;
        return;
    }
    const std::optional<ChartAxis::Choice> choice = ChooseLevel();
    if (!choice || choice->level == currentLevel_) return;
    targetLevel_ = choice->level;
    scaler_->GetTickLabels(targetLevel_, targetTicks_);
    MeasureTicks();
    elapsed_ += seconds;
}

// A chart that was away (out of view, its frames stopped, nothing to draw) made no fits, so the
// level it left with says nothing of its data now, and a glide from it would show an axis
// without the data for a while.
bool GraphChart::ShowLevelOfNow()
{
    axis_.CatchUp();
    const std::optional<ChartAxis::Choice> choice = ChooseLevel();
    if (!choice) return false;
    currentLevel_ = targetLevel_ = choice->level;
    scaler_->GetTickLabels(currentLevel_, currentTicks_);
    targetTicks_.clear();
    elapsed_ = 0;
    MeasureTicks();
    return true;
}

float GraphChart::TransitionProgress() const
{
    const float duration = TheAppConfig.chart.scale_transition_time->GetFloat();
    if (!(duration > 0)) return 0;
    const float u = std::clamp(elapsed_ / duration, 0.0f, 1.0f);
    return 3 * u * u - 2 * u * u * u;
}

// Levels are far apart (1, 3, 8, ... 4T), so the top glides on a logarithmic scale.
float GraphChart::AxisTop(float progress) const
{
    const double from = std::log(scaler_->GetLevelValue(currentLevel_));
    const double to = std::log(scaler_->GetLevelValue(targetLevel_));
    return float(std::exp(from + (to - from) * progress));
}

// ---- drag and drop ---------------------------------------------------------------------------

bool GraphChart::IsCtrlDown() const
{
    UI::ISystemLayer* system = GetSystemLayer();
    return system && system->IsKeyDown(UI::kKeyControl);
}

bool GraphChart::ShowsAnyUri(IMetricDragDrop& drop) const
{
    const uint64_t count = drop.GetCount();
    for (uint64_t i = 0; i < count; ++i) {
        const std::wstring uri = drop.GetUri(uint32_t(i));
        for (const auto& series : series_)
            if (series->GetUri() == uri) return true;
    }
    return false;
}

int GraphChart::GetCursor(float, float)
{
    return -1;
}

bool GraphChart::AcceptsDrag(UI::DragDropEntity& entity)
{
    IMetricDragDrop* drop = GetMetricDragDrop(&entity);
    dragActive_ = drop != nullptr;
    dragPointer_.reset();
    // The list shows the row's first cell, which for a metric row is the payload's title.
    dragNameWidth_ = drop ? MeasureText(drop->GetTitle()) : 0;
    return dragActive_;
}

void GraphChart::OnDragMove(UI::DragDropEntity&, float x, float y)
{
    if (dragActive_) dragPointer_ = UI::Vec2{x, y};
}

void GraphChart::OnDragEnd()
{
    dragActive_ = false;
    dragPointer_.reset();
}

void GraphChart::OnDragLeave()
{
    hover_ = false;
}

bool GraphChart::OnDragOver(int region, UI::DragDropEntity& entity, float, float)
{
    if (region != kClientRegion) return false;
    const bool ctrl = IsCtrlDown();
    if (ctrl && series_.size() >= kMaxMetrics) return false;
    IMetricDragDrop* drop = GetMetricDragDrop(&entity);
    if (!drop) return false;
    if (ShowsAnyUri(*drop) && (ctrl || series_.size() == 1)) return false;
    hover_ = true;
    return true;
}

void GraphChart::OnDrop(UI::DragDropEntity& entity, float, float)
{
    IMetricDragDrop* drop = GetMetricDragDrop(&entity);
    if (!drop) {
        hover_ = false;
        return;
    }
    const uint64_t count = drop->GetCount();
    const bool ctrl = IsCtrlDown();
    const bool append = ctrl && !(stackedAllowed_ && count > 1);
    if (!append) RemoveAllMetrics();
    for (uint64_t i = 0; i < count; ++i) {
        // Appending never takes a chart past the series limit, whatever the payload holds.
        if (append && series_.size() >= kMaxMetrics) break;
        AddMetric(drop->GetDataSource(uint32_t(i)));
    }
    if (stackedAllowed_) {
        SetMode(drop->GetChartMode());
        summedMaximum_ = drop->IsSummedMaximum();
        title_ = count == 1 ? std::wstring() : drop->GetTitle();
    }
    hover_ = false;
}

// ---- layout and painting ---------------------------------------------------------------------

void GraphChart::OnResized(float, float)
{
    // Beside the close button that the chart column puts in the corner.
    const UI::Rect plot = timeline_->GetPlotRect(*this);
    const float outerWidth =
        modeButton_->GetSize().x + modeButton_->GetBorderLeft() + modeButton_->GetBorderRight();
    modeButton_->SetOuterPosition(outerWidth - 2 + plot.x, plot.y - 1);
    timeline_->ResizeVertexBuffers(*this);
}

bool GraphChart::IsShown(const MetricBufferViewModel& series) const
{
    return series.IsPublic() || timeline_->IsPrivateMetricsEnabled();
}

// One rule for the painters and the axis: a line chart leaves out the series it hides; a stack
// ends below a series of fewer than two samples (its oldest sample only closes the area of the
// one after it, so such a series has no area to stack on).
bool GraphChart::IsDrawn(size_t index) const
{
    if (!ModeOf(mode_).summed) return IsShown(*series_[index]);
    for (size_t i = 0; i <= index; ++i)
        if (series_[i]->Count() < 2) return false;
    return true;
}

void GraphChart::OnPaint(UI::DrawContext& dc)
{
    // Charts scrolled out of the chart column's view cost nothing.
    if (dc.IsClippedOut({-GetBorderLeft(), -GetBorderTop()},
                        {GetSize().x + GetBorderLeft() + GetBorderRight(),
                         GetSize().y + GetBorderTop() + GetBorderBottom()}))
        return;
    UI::Window::OnPaint(dc);
    const AppConfig::Section_chart& chart = TheAppConfig.chart;
    const UI::Vec2 size = GetSize();

    Frame f;
    f.plot = timeline_->GetPlotRect(*this);
    f.lineHeight = GetLineHeight();
    f.reference = timeline_->GetNow() - chart.delay->GetInRange() * double(0.001f);
    f.speed = ChartTimeline::GetSlidingSpeed();
    f.progress = TransitionProgress();
    f.scale = (f.plot.height - 1) / AxisTop(f.progress);

    PaintLabels(dc, size.x, size.y);

    dc.PushClip({f.plot.x, f.plot.y}, {f.plot.width, f.plot.height});
    if (chart.grid_color->GetColor() != 0) PaintTimeGrid(dc, f);
    if (const auto paint = ModeOf(mode_).paintSeries) (this->*paint)(dc, f);
    dc.PopClip();

    if (!series_.empty()) {
        const int alpha = int(std::floor(f.progress * 255 + 0.5f));
        PaintTicks(dc, f, targetTicks_, alpha);
        PaintTicks(dc, f, currentTicks_, 255 - alpha);
    }
    if (regions_) PaintRegionMarks(dc, f);
    dc.DrawNinePatch(rectSprite_, kGrey, 0, {f.plot.x, f.plot.y}, {f.plot.width, f.plot.height});
    if (hover_) PaintBadge(dc, kHoverTint, {0, 0}, size);
    if (series_.empty() || dragActive_) PaintPrompt(dc, f.plot);
}

void GraphChart::PaintPrompt(UI::DrawContext& dc, const UI::Rect& plot)
{
    if (!GetFont()) return;
    const bool appendable = !series_.empty() && series_.size() < kMaxMetrics;
    const float width = MeasureText(appendable ? kPromptAppend : kPromptEmpty);
    const UI::Vec2 centre = PromptCentre(plot, {width, layout_.height});
    // On a plate of the chart's own background: the prompt reads the same on the drop
    // highlight, an area or a band as on an empty chart, whatever the phase of its pulse.
    UI::SpriteAtlas& atlas = GetSpriteAtlas();
    const uint32_t plate = atlas.GetCentreColor(chartSprite_, 0) | kOpaque;
    dc.DrawFilledNinePatch(plateSprite_, plate, 0,
                           {centre.x - std::floor(width * 0.5f) - kPlateMarginX,
                            centre.y - std::floor(layout_.height * 0.5f) - kPlateMarginY},
                           {width + 2 * kPlateMarginX, layout_.height + 2 * kPlateMarginY});
    dc.DrawTextLayout(UI::ReadableOn(timeline_->GetPromptColor(), plate), layout_, UI::kAlignCentre,
                      centre.x, centre.y);
}

// The plot's centre, unless the dragged row's name (the plate the list draws it on at the
// pointer) would cover the prompt there. Then the prompt makes way, to the nearest place just
// above, below, left or right of the name that lies within the chart, or to the nearest of them
// when none does.
UI::Vec2 GraphChart::PromptCentre(const UI::Rect& plot, UI::Vec2 promptSize) const
{
    const UI::Vec2 centre{std::floor(plot.x + plot.width * 0.5f),
                          std::floor(plot.y + plot.height * 0.5f)};
    if (!dragPointer_) return centre;
    // The prompt's box as DrawText places a centred text.
    const UI::Vec2 half{std::floor(promptSize.x * 0.5f), std::floor(promptSize.y * 0.5f)};
    const UI::Rect name = UI::DraggedNameBox(*dragPointer_, {dragNameWidth_, GetLineHeight()});
    const float left = name.x, top = name.y;
    const float right = left + name.width, bottom = top + name.height;
    const auto covered = [&](UI::Vec2 c) {
        const float x = c.x - half.x, y = c.y - half.y;
        return x < right && left < x + promptSize.x && y < bottom && top < y + promptSize.y;
    };
    if (!covered(centre)) return centre;

    const UI::Vec2 places[] = {
        {centre.x, std::floor(top - promptSize.y + half.y)},
        {centre.x, std::ceil(bottom + half.y)},
        {std::floor(left - promptSize.x + half.x), centre.y},
        {std::ceil(right + half.x), centre.y},
    };
    const UI::Vec2 size = GetSize();
    const auto inside = [&](UI::Vec2 c) {
        return c.x - half.x >= 0 && c.y - half.y >= 0 && c.x - half.x + promptSize.x <= size.x &&
               c.y - half.y + promptSize.y <= size.y;
    };
    const auto distance = [&](UI::Vec2 c) {
        return std::fabs(c.x - centre.x) + std::fabs(c.y - centre.y);
    };
    const UI::Vec2* best = nullptr;
    for (const UI::Vec2& place : places) {
        const bool better = !best || (inside(place) && !inside(*best)) ||
                            (inside(place) == inside(*best) && distance(place) < distance(*best));
        if (better) best = &place;
    }
    return *best;
}

// The whole badge covers exactly the rectangle.
void GraphChart::PaintBadge(UI::DrawContext& dc, uint32_t color, UI::Vec2 position, UI::Vec2 size)
{
    dc.DrawFilledNinePatch(badgeSprite_, color, 0, position, size);
}

void GraphChart::PaintLabels(UI::DrawContext& dc, float width, float height)
{
    if (series_.empty()) return;
    const AppConfig::Section_chart& chart = TheAppConfig.chart;
    const float lineHeight = GetLineHeight();
    const float areaHeight = float(series_.size()) * lineHeight;
    const float top = height - areaHeight;
    PaintBadge(dc, 0xFFFFFFFF, {0, top}, {width, areaHeight});
    if (!GetFont()) return;

    float widest = 0;
    for (size_t i = 0; i < series_.size(); ++i) {
        const MetricBufferViewModel& series = *series_[i];
        const float y = top + float(i) * lineHeight;
        text_ = series.GetName();
        const std::wstring units = series.GetUnits();
        if (units == kPercentUnits) {
            text_ += L" %";
        } else if (!units.empty()) {
            text_ += L", " + units;
        }
        const bool active = series.IsAvailable() && IsShown(series);
        if (!active) text_ += kInactive;
        widest = std::max(widest, MeasureText(text_));
        const uint32_t color = active ? kOpaque | SeriesColor(i, mode_) : kGrey;
        dc.DrawTextLayout(LabelText(color), layout_, UI::kAlignTopLeft, 0, y);
        if (!active) continue;
        const Labels& labels = labels_[i];
        dc.DrawText(GetFont(), LabelText(chart.min_color->GetColor()), labels.low,
                    UI::kAlignTopLeft, width - chart.min_offset->GetFloat(), y);
        dc.DrawText(GetFont(), LabelText(chart.value_color->GetColor()), labels.value,
                    UI::kAlignTopLeft, width - chart.value_offset->GetFloat(), y);
        dc.DrawText(GetFont(), LabelText(chart.max_color->GetColor()), labels.high,
                    UI::kAlignTopLeft, width - chart.max_offset->GetFloat(), y);
    }

    if (title_.empty()) return;
    const float titleWidth = MeasureText(title_);
    if (!(titleWidth + kTitleGap < width - chart.min_offset->GetFloat() - widest) ||
        !(layout_.height < areaHeight))
        return;
    dc.DrawTextLayout(LabelText(kOpaque | ChartOutlineColor()), layout_, UI::kAlignTopLeft,
                      std::floor(widest + kTitleGap),
                      std::floor(top + areaHeight * 0.5f - layout_.height * 0.5f + 1));
    const float x = std::floor(widest + kSeparatorGap);
    const UI::Vec2 separator[] = {{x, std::floor(top + kSeparatorGap)},
                                  {x, std::floor(top + areaHeight)}};
    dc.DrawPolyline(separator, 2, kOpaque | chart.min_color->GetColor(), 1);
}

// The palette and the label colours are the user's and stay as they are in the plot; a text on
// the badge takes its colour lifted until it reads there (the greys, the darker series colours).
uint32_t GraphChart::LabelText(uint32_t color) const
{
    return UI::ReadableOn(color, labelBackground_);
}

// Lines every 10 s (every second at 10 pixels per second and more) that keep their place on
// the axis across pauses.
void GraphChart::PaintTimeGrid(UI::DrawContext& dc, const Frame& f)
{
    const uint32_t color = TheAppConfig.chart.grid_color->GetColor();
    const double step = f.speed < 10 ? 10 : 1;
    const double paused = timeline_->GetTotalPausedTime();
    const double shifted = f.reference - paused;
    double t = shifted - std::fmod(shifted, step) + paused;
    for (int line = 0; line < kMaxGridLines; ++line, t -= step) {
        const double x = (t - f.reference) * f.speed;
        if (f.plot.width + x <= 0) break;
        dc.DrawSprite(barSprite_, color, 0, {float(f.plot.x + f.plot.width + x), f.plot.y},
                      {1, f.plot.height});
    }
}

void GraphChart::PaintLineSeries(UI::DrawContext& dc, const Frame& f)
{
    const AppConfig::Section_chart& chart = TheAppConfig.chart;
    const int bandAlpha = OpacitySetting(chart.minmax_opacity);
    const int lineAlpha = OpacitySetting(chart.line_opacity);
    const float thickness = chart.line_thickness->GetFloat();
    std::vector<UI::Vec2>& line = timeline_->GetLineBuffer();
    std::vector<UI::Vec2>& strip = timeline_->GetStripBuffer();
    // The first series ends on top.
    for (size_t i = series_.size(); i-- > 0;) {
        if (!IsDrawn(i)) continue;
        const MetricBufferViewModel& series = *series_[i];
        TimeAxisCursor axis(timeline_->GetPauses());
        SeriesPlotter plotter(SeriesPlotter::Band::kMinMax, f.Right(), line, strip);
        for (int32_t k = int32_t(series.Count()) - 1; k >= 0; --k) {
            const MetricSample s = series.GetSample(k);
            const float x = float(f.Right() + (axis.Map(s.time) - f.reference) * f.speed);
            plotter.Add({x, f.Y(s.value), f.Y(s.min), f.Y(s.max)});
            if (x < f.plot.x) break;
        }
        plotter.Finish();
        const uint32_t color = SeriesColor(i, mode_);
        dc.DrawStrip(strip.data(), strip.size(), UI::WithAlpha(color, bandAlpha));
        dc.DrawPolyline(line.data(), line.size(), UI::WithAlpha(color, lineAlpha), thickness);
    }
}

void GraphChart::PaintStackedSeries(UI::DrawContext& dc, const Frame& f)
{
    const AppConfig::Section_chart& chart = TheAppConfig.chart;
    const int areaAlpha = OpacitySetting(chart.area_opacity);
    std::vector<UI::Vec2>& line = timeline_->GetLineBuffer();
    std::vector<UI::Vec2>& strip = timeline_->GetStripBuffer();
    for (size_t i = 0; i < series_.size() && IsDrawn(i); ++i) {
        const MetricBufferViewModel& series = *series_[i];
        const int32_t count = int32_t(series.Count());
        TimeAxisCursor axis(timeline_->GetPauses());
        SeriesPlotter plotter(SeriesPlotter::Band::kArea, f.Right(), line, strip);
        // The oldest sample only closes the area of the one after it.
        for (int32_t k = count - 1; k >= 1; --k) {
            const MetricSample s = series.GetSample(k);
            const double time = float(s.time);
            const float x = float(f.Right() + (axis.Map(time) - f.reference) * f.speed);
            plotter.Add({x, f.Y(float(s.value)), f.Y(float(s.base)), 0});
            if (x < f.plot.x) break;
        }
        plotter.Finish();
        dc.DrawStrip(strip.data(), strip.size(), UI::WithAlpha(SeriesColor(i, mode_), areaAlpha));
        if (i + 1 == series_.size())
            dc.DrawPolyline(line.data(), line.size(),
                            UI::WithAlpha(ChartOutlineColor(), OpacitySetting(chart.line_opacity)),
                            chart.line_thickness->GetFloat());
    }
}

void GraphChart::PaintTicks(UI::DrawContext& dc, const Frame& f,
                            const std::vector<ScaleTick>& ticks, int alpha)
{
    if (alpha <= 0) return;
    for (const ScaleTick& tick : ticks) {
        const float c = tick.value * f.scale;
        if (!(c > 0 && c + 1.5f < f.plot.height)) continue;
        const uint32_t color = tick.text.empty() ? kUntickedGrey : UI::kWhite;
        dc.DrawSprite(barSprite_, UI::WithAlpha(color, alpha / 4), 0,
                      {f.plot.x, f.plot.y + f.plot.height - 1 - c}, {f.plot.width, 1});
    }
    const float half = std::floor(f.lineHeight * 0.5f);
    for (const ScaleTick& tick : ticks) {
        if (tick.text.empty()) continue;
        const float c = tick.value * f.scale;
        const float y = std::max(f.plot.y + half, std::min(f.Bottom() - c, f.Bottom() - half));
        dc.DrawText(GetFont(), UI::WithAlpha(UI::kWhite, alpha), tick.text, UI::kAlignMiddleLeft,
                    f.Right() + blankWidth_, std::floor(y));
    }
}

void GraphChart::PaintRegionMarks(UI::DrawContext& dc, const Frame& f)
{
    const float thickness = TheAppConfig.chart.line_thickness->GetFloat();
    dc.PushClip({f.plot.x, f.plot.y}, {f.plot.width, f.plot.height});
    TimeAxisCursor axis(timeline_->GetPauses());
    for (size_t i = regions_->Count(); i-- > 0;) {
        const double time = regions_->GetMark(i).time;
        const float x = float(f.Right() + (axis.Map(time) - f.reference) * f.speed);
        if (x < f.plot.x) continue;
        const UI::Vec2 mark[] = {{x, f.plot.y}, {x, f.Bottom()}};
        dc.DrawPolyline(mark, 2, kGrey, thickness);
    }
    dc.PopClip();
}
