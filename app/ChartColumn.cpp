#include "app/ChartColumn.h"

#include "settings/AppConfig.h"
#include "ui/Colors.h"
#include "ui/Grid.h"
#include "ui/ImageButton.h"
#include "ui/ScrollBar.h"
#include "ui/SpriteAtlas.h"
#include "views/ActiveMetricsPool.h"
#include "views/ChartTimeline.h"
#include "views/GraphChart.h"
#include "views/IMetricDragDrop.h"
#include "views/IntegralScaler.h"
#include "views/MetricBufferViewModel.h"
#include "views/ScrolledSplitWrapper.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr float kRaiseFraction = 0.2f;
constexpr double kPulseFrequency = 3.1416;
constexpr double kPulseAmplitude = 64;

// presets.<kind>.charts, created when missing.
Config::Array* PresetCharts(const std::string& kind)
{
    return TheAppConfig.presets->AddTable(kind.c_str())->AddArray("charts");
}

}  // namespace

struct ChartColumn::Row {
    UI::Handle<GraphChart> chart;
    UI::Grid::CellDesc cell;
};

ChartColumn::ChartColumn(const UI::AllocationInfo& alloc, ChartTimeline& timeline,
                         ActiveMetricsPool& pool, std::shared_ptr<RegionBuffer> regions)
    : alloc_(alloc),
      timeline_(timeline),
      pool_(pool),
      regions_(std::move(regions)),
      wrapper_(ScrolledSplitWrapper::Create(alloc))
{
    UI::Grid& grid = wrapper_->GetGrid();
    grid.DragOverCallback = [this](UI::DragDropEntity& entity, size_t row, size_t column) {
        return CanDropMetric(entity, row, column);
    };
    grid.DropCallback = [this](UI::DragDropEntity& entity, size_t row, size_t column) {
        OnDropMetric(entity, row, column);
    };
}

ChartColumn::~ChartColumn()
{
    UI::Grid& grid = wrapper_->GetGrid();
    grid.DragOverCallback = nullptr;
    grid.DropCallback = nullptr;
    ReplaceRows(nullptr, 0);
}

// Every row goes in one layout instead of one per row: removing rows one by one lays out the
// rest each time, which a column of thousands of charts can't afford on restoring or closing.
// For the same reason the metrics of the charts that go reach the server as one subscription
// list, not one list, holding every metric left, for each of them.
void ChartColumn::ReplaceRows(const UI::Grid::CellDesc* cells, int count)
{
    UI::Grid& grid = wrapper_->GetGrid();
    std::vector<UI::Container*> old;
    old.reserve(size_t(grid.GetRowCount()));
    for (int row = 0; row < grid.GetRowCount(); ++row)
        for (int column = 0; column < grid.GetColumnCount(); ++column)
            if (UI::Container* cell = grid.GetCell(column, row)) old.push_back(cell);
    // The grid lets go of the old cells before they are released, so that none of their
    // notices reaches it while they go; the last goes first, as the timeline looks them up.
    grid.SetCells(cells, 1, count, true);
    pool_.ChangeBuffers([&] {
        for (auto it = old.rbegin(); it != old.rend(); ++it) (*it)->RemoveFromParent();
    });
}

ChartColumn::Row ChartColumn::MakeRow()
{
    Row row;
    row.chart =
        GraphChart::Create(alloc_, &timeline_, std::make_unique<IntegralScaler>(kRaiseFraction));
    UI::Handle<UI::ImageButton> close = UI::ImageButton::Create(alloc_, "orv/close", -1, -1);
    GraphChart* chart = row.chart.Get();
    // In view from the next frame on, if it is (FollowView): a restored preset of thousands of
    // charts would otherwise tick them all.
    chart->SetInView(false);
    close->ClickCallback = [this, chart] { CloseChart(chart); };
    chart->AddChild(close);
    chart->SetRegionBuffer(regions_);
    wrapper_->AddChild(row.chart);

    row.cell.container = row.chart;
    row.cell.minWidth = 100;
    row.cell.minHeight = 50;
    row.cell.maxWidth = FLT_MAX;
    row.cell.maxHeight = FLT_MAX;
    row.cell.width = 1;
    row.cell.height = 1;
    row.cell.stretchX = true;
    row.cell.stretchY = true;
    return row;
}

size_t ChartColumn::NearestInnerDivider(const UI::Grid& grid, float y)
{
    const std::vector<UI::Grid::Divider>& dividers = grid.GetDividers(UI::Grid::kRows);
    size_t nearest = UI::Grid::kNone;
    for (size_t i = 1; i + 1 < dividers.size(); ++i) {
        if (nearest == UI::Grid::kNone ||
            std::fabs(dividers[i].pos - y) < std::fabs(dividers[nearest].pos - y))
            nearest = i;
    }
    return nearest;
}

bool ChartColumn::IsFull() const
{
    return wrapper_->GetGrid().GetRowCount() >= TheAppConfig.max_charts->GetInt();
}

void ChartColumn::RestoreCharts(const ChartList& charts)
{
    // The metrics that come and those that go with the old charts: one subscription list.
    pool_.ChangeBuffers([&] {
        const size_t count = std::max<size_t>(charts.size(), 2);
        std::vector<UI::Grid::CellDesc> cells;
        cells.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            Row row = MakeRow();
            if (i < charts.size()) {
                for (const auto& [uri, name] : FitChart(charts[i]).shown)
                    row.chart->AddMetric(pool_.GetBuffer(uri, name));
            }
            cells.push_back(row.cell);
        }
        ReplaceRows(cells.data(), int(count));
    });
    timeline_.UpdateChartLabels();
}

void ChartColumn::SaveCharts(const std::string& kind) const
{
    // An empty kind means no target was ever connected: there is nothing to save it under.
    if (kind.empty()) return;
    Config::Array* saved = PresetCharts(kind);
    saved->Resize(0, Config::VarArray);

    // Top to bottom is the grid's row order. Their positions say the same only once the grid
    // has placed them on a tick: a chart dropped just before the save would sit at the top.
    const UI::Grid& grid = wrapper_->GetGrid();
    for (int row = 0; row < grid.GetRowCount(); ++row) {
        const auto* chart = static_cast<const GraphChart*>(grid.GetCell(0, row));
        auto* metrics = static_cast<Config::Array*>(saved->Append(Config::VarArray));
        for (size_t j = 0; j < chart->GetSeriesCount(); ++j) {
            AppConfig::ChartMetric entry(
                static_cast<Config::Table*>(metrics->Append(Config::VarTable)));
            const auto& series = chart->GetSeries(j);
            entry.uri->SetValue(series->GetUri());
            entry.name->SetValue(series->GetName());
        }
    }
}

ChartList ChartColumn::ReadPreset(const std::string& kind)
{
    ChartList charts;
    Config::Array* saved = PresetCharts(kind);
    for (uint32_t i = 0; i < saved->Count(); ++i) {
        Config::Array* metrics = saved->ArrayAt(i);
        auto& chart = charts.emplace_back();
        for (uint32_t j = 0; j < metrics->Count(); ++j) {
            const AppConfig::ChartMetric entry(metrics->TableAt(j));
            chart.emplace_back(entry.uri->GetValue(), entry.name->GetValue());
        }
    }
    return charts;
}

void ChartColumn::CloseChart(GraphChart* chart)
{
    UI::Grid& grid = wrapper_->GetGrid();
    if (grid.GetRowCount() <= 2) {
        chart->RemoveAllMetrics();
        return;
    }
    for (int row = 0; row < grid.GetRowCount(); ++row) {
        for (int column = 0; column < grid.GetColumnCount(); ++column) {
            if (grid.GetCell(column, row) != chart) continue;
            grid.RemoveRow(row, true);
            return;
        }
    }
}

bool ChartColumn::CanDropMetric(UI::DragDropEntity& entity, size_t row, size_t column) const
{
    if (IsFull()) return false;
    return GetMetricDragDrop(&entity) && row != UI::Grid::kNone && column == UI::Grid::kNone;
}

void ChartColumn::OnDropMetric(UI::DragDropEntity& entity, size_t row, size_t)
{
    IMetricDragDrop* drop = GetMetricDragDrop(&entity);
    if (IsFull() || !drop) return;
    UI::Grid& grid = wrapper_->GetGrid();
    // A drop beside the dividers has no row to go to.
    if (row == UI::Grid::kNone || row > size_t(grid.GetRowCount())) return;

    Row made = MakeRow();
    GraphChart& chart = *made.chart;
    const uint64_t count = drop->GetCount();
    for (uint64_t i = 0; i < count; ++i) chart.AddMetric(drop->GetDataSource(uint32_t(i)));
    chart.SetMode(drop->GetChartMode());
    chart.SetSummedMaximum(drop->IsSummedMaximum());
    chart.SetTitle(count >= 2 ? drop->GetTitle() : std::wstring());

    grid.InsertRow(&made.cell, int(row));
    const int rows = grid.GetRowCount();
    if (int(row) == rows - 1) wrapper_->EnsureVisible(unsigned(rows));
}

bool ChartColumn::AcceptsDrag(UI::DragDropEntity& entity)
{
    if (!GetMetricDragDrop(&entity)) return false;
    if (!IsFull()) {
        UI::Grid& grid = wrapper_->GetGrid();
        grid.SetSplitterSprite(UI::Grid::kRows, grid.GetSpriteAtlas().Find("orv/hprompt"));
    }
    pulseTime_ = 0;
    return true;
}

void ChartColumn::OnTick(float seconds)
{
    FollowView();
    if (pulseTime_ < 0) return;
    pulseTime_ += seconds;
    // The setting's alpha byte, sign kept: an alpha of 0x80 or more counts as negative. The pulse
    // rises from it and back, never below: the prompt's faintest phase is the one it has at rest,
    // which reads on its plate.
    const int32_t base = int32_t(TheAppConfig.chart.prompt_color->GetColor()) >> 24;
    const double swing = 1 - std::cos(kPulseFrequency * pulseTime_);
    const int32_t a = base + int32_t(swing * kPulseAmplitude);
    const uint32_t alpha = a >= 0 && a <= 254 ? uint32_t(a) : 255u;
    const uint32_t color = UI::WithAlpha(timeline_.GetPromptColor(), int(alpha));
    timeline_.SetPromptColor(color);
    if (!IsFull()) wrapper_->GetGrid().SetSplitterColor(UI::Grid::kRows, color);
}

void ChartColumn::FollowView()
{
    const auto [first, end] = wrapper_->GetRowsInView();
    const UI::Grid& grid = wrapper_->GetGrid();
    shown_.clear();
    for (int row = first; row < end; ++row)
        if (UI::Container* cell = grid.GetCell(0, row))
            shown_.push_back(static_cast<GraphChart*>(cell));
    const bool same =
        std::equal(inView_.begin(), inView_.end(), shown_.begin(), shown_.end(),
                   [](const UI::WeakHandle& was, const GraphChart* is) { return was.Get() == is; });
    if (same) return;
    for (const UI::WeakHandle& was : inView_) {
        auto* chart = static_cast<GraphChart*>(was.Get());
        if (chart && std::find(shown_.begin(), shown_.end(), chart) == shown_.end())
            chart->SetInView(false);
    }
    inView_.clear();
    for (GraphChart* chart : shown_) {
        chart->SetInView(true);
        inView_.emplace_back(chart);
    }
}

void ChartColumn::OnDragMove(const UI::Container& window, float x, float y)
{
    const float ly = y - wrapper_->GetOriginRelativeTo(&window).y;
    const float height = wrapper_->GetSize().y;
    bool scrolling = true;
    if (ly < kScrollMargin) {
        wrapper_->SetAutoScroll(std::max(-500.0f, 10 * (ly - kScrollMargin)));
    } else if (ly > height - kScrollMargin) {
        wrapper_->SetAutoScroll(std::min(500.0f, 10 * (ly - height + kScrollMargin)));
    } else {
        wrapper_->SetAutoScroll(0);
        scrolling = false;
    }
    if (IsFull()) return;

    UI::Grid& grid = wrapper_->GetGrid();
    const float minHalf = float(TheAppConfig.splitter.min_half_size->GetInRange());
    const float maxHalf = float(TheAppConfig.splitter.max_half_size->GetInRange());
    const float range = float(TheAppConfig.splitter.mouse_detect_range->GetInRange());
    const size_t last = size_t(grid.GetRowCount());
    const float pointerY = y - grid.GetOriginRelativeTo(&window).y;
    const size_t anchor = NearestInnerDivider(grid, pointerY);
    const float anchorPos =
        anchor != UI::Grid::kNone ? grid.GetDividers(UI::Grid::kRows)[anchor].pos : 0;
    // What the pointer is on now, as drawn (the gaps glide to their targets).
    const std::vector<UI::Grid::Divider>& shown = grid.GetDisplayedDividers(UI::Grid::kRows);
    for (size_t i = 0; i <= last; ++i) {
        const float across = i < shown.size() ? std::fabs(pointerY - shown[i].pos) : range;
        const bool inGap = i < shown.size() && across < shown[i].half;
        // Each pass reads the divider again: it moves as the gaps around it change.
        for (int pass = 0; pass < 10; ++pass) {
            const UI::Vec2 origin = grid.GetOriginRelativeTo(&window);
            const float px = x - origin.x;
            const float py = y - origin.y;
            const UI::Rect r = grid.GetSplitterRect(UI::Grid::kRows, i);
            const float d = std::max(std::fabs(r.y + r.height / 2 - py),
                                     std::max(px - (r.x + r.width), r.x - px) + maxHalf);
            float half = minHalf;
            if (scrolling && i != 0 && i != last)
                half = minHalf;
            else if (d < maxHalf)
                half = maxHalf;
            else if (d < range)
                half = maxHalf - (d - maxHalf) / (range - maxHalf) * (maxHalf - minHalf);
            // A gap opens up to a pointer on a chart, never past it: the chart stays the
            // target under the pointer (it would keep the drop while the pointer shows a gap).
            if (!inGap) half = std::min(half, std::max(across - 1, 0.0f));
            grid.SetSplitterWidth(UI::Grid::kRows, i, 2 * half);
        }
    }
    // A column taller than its view grows with every gap that opens, and the grid spreads the
    // growth over all its rows: the gap the pointer is at slid away and a chart's label row
    // under the pointer, which took the drop aimed at the gap. The column scrolls along, so
    // that the gap nearest the pointer keeps its place on screen (gliding as the gaps glide).
    if (anchor == UI::Grid::kNone || scrolling) return;
    const float moved = grid.GetDividers(UI::Grid::kRows)[anchor].pos - anchorPos;
    if (moved == 0) return;
    UI::ScrollBarVertical& bar = wrapper_->GetScrollBar();
    bar.ScrollTo(false, true, bar.GetTarget() + moved);
}

void ChartColumn::OnDragEnd()
{
    timeline_.SetPromptColor(TheAppConfig.chart.prompt_color->GetColor());
    UI::Grid& grid = wrapper_->GetGrid();
    grid.SetSplitterSprite(UI::Grid::kRows, grid.GetSpriteAtlas().Find("ui/hsplit"));
    grid.SetSplitterColor(UI::Grid::kRows, UI::kWhite);
    pulseTime_ = -1;
    const size_t last = size_t(grid.GetRowCount());
    for (size_t i = 0; i <= last; ++i)
        grid.SetSplitterWidth(UI::Grid::kRows, i, i == 0 || i == last ? 0 : kInnerGap);
    wrapper_->SetAutoScroll(0);
}
