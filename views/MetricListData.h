#pragma once
// The rows of the side bar's metric list: the server's metrics of the current set as a tree of
// "/"-separated groups, with the metrics that a breakdown_metrics entry names folded into one
// row (its metrics follow as member rows). Every change of the metric list, the metric set or
// an option rebuilds all rows; a row with URIs can be dragged out as a MetricDragDropEntity.
#include "ServerAPI/IServerListener.h"
#include "ServerAPI/Subscription.h"
#include "ui/IListDataSource.h"
#include "views/GraphChart.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ActiveMetricsPool;
class ServerAPI;

struct MetricListRow {
    uint32_t groupSize = 0;  // rows after this one that belong to it
    std::wstring name;
    int32_t order = 0;
    int32_t chartMode = GraphChart::kLineMode;  // what a drop of the row shows
    bool summedMaximum = false;
    bool collapsed = false;
    bool item = false;  // a metric or breakdown row; false for a group header
    std::vector<std::wstring> uris;
};

class MetricListData : public UI::IListDataSource, public IServerListener {
public:
    // Longest group path segment kept; the rest of a longer one is dropped.
    static constexpr size_t kMaxSegmentLength = 1023;

    MetricListData(ServerAPI* server, ActiveMetricsPool* pool);
    ~MetricListData() override;
    MetricListData(const MetricListData&) = delete;
    MetricListData& operator=(const MetricListData&) = delete;

    void SetBreakdownMetricsEnabled(bool on);
    void SetPrivateMetricsEnabled(bool on);

    // IServerListener
    void OnMetricListChanged() override { Rebuild(); }
    void OnMetricSetChanged() override { Rebuild(); }

    // UI::IListDataSource; rows are below GetRowCount().
    void SetListener(UI::IListDataSourceListener* listener) override { listener_ = listener; }
    unsigned GetRowCount() override { return static_cast<unsigned>(rows_.size()); }
    unsigned GetColumnCount(unsigned) override { return 1; }
    int GetGroupSize(unsigned row) override { return static_cast<int>(rows_[row].groupSize); }
    std::wstring GetCellText(unsigned row, unsigned) override { return rows_[row].name; }
    int GetRowIconSprite(unsigned) override { return -1; }
    int GetRowIconFrame(unsigned) override { return 0; }
    bool IsGroupCollapsed(unsigned row) override { return rows_[row].collapsed; }
    // Group headers answer false and are drawn as such.
    bool IsRowActive(unsigned row) override { return rows_[row].item; }
    std::unique_ptr<UI::DragDropEntity> CreateDragEntity(unsigned row) override;

private:
    void Rebuild();

    ServerAPI* server_;
    std::unique_ptr<Subscription> subscription_;
    bool breakdown_ = false;
    bool private_ = false;
    ActiveMetricsPool* pool_;
    std::vector<MetricListRow> rows_;
    UI::IListDataSourceListener* listener_ = nullptr;
};
