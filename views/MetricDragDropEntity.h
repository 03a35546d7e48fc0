#pragma once
// A metric drag out of the metric list: the row's URIs, title and breakdown flags. The
// buffers are taken from the pool only when a receiver asks, so a drag that is dropped
// nowhere subscribes nothing.
#include "views/IMetricDragDrop.h"

#include <string>
#include <vector>

class ActiveMetricsPool;

class MetricDragDropEntity : public UI::DragDropEntity, public IMetricDragDrop {
public:
    MetricDragDropEntity(std::vector<std::wstring> uris, std::wstring title,
                         ActiveMetricsPool* pool, int32_t chartMode, bool summedMaximum);

    // UI::DragDropEntity: the list's drag wrapper shows the row text, so nothing is painted.
    bool Paint(UI::DrawContext&) override { return false; }
    void* GetData(const char* key) override;

    // IMetricDragDrop
    uint64_t GetCount() override { return uris_.size(); }
    std::shared_ptr<IMetricBuffer> GetDataSource(uint32_t index) override;
    std::wstring GetTitle() override { return title_; }
    std::wstring GetUri(uint32_t index) override { return uris_[index]; }
    bool IsStacked() override;
    bool IsSummedMaximum() override { return summedMaximum_; }
    int32_t GetChartMode() override { return chartMode_; }

private:
    std::vector<std::wstring> uris_;
    std::wstring title_;
    ActiveMetricsPool* pool_;
    int32_t chartMode_;
    bool summedMaximum_;
};
