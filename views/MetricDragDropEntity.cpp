/*
 * Builds the drag payload of one metric-list row and answers the receiver's queries about it,
 * asking the pool for a metric's buffer only when a receiver requests that URI.
 */
#include "views/MetricDragDropEntity.h"

#include "views/ActiveMetricsPool.h"
#include "views/GraphChart.h"

#include <cstring>

MetricDragDropEntity::MetricDragDropEntity(std::vector<std::wstring> uris, std::wstring title,
                                           ActiveMetricsPool* pool, int32_t chartMode,
                                           bool summedMaximum)
    : uris_(std::move(uris)),
      title_(std::move(title)),
      pool_(pool),
      chartMode_(chartMode),
      summedMaximum_(summedMaximum)
{
}

bool MetricDragDropEntity::IsStacked()
{
    return chartMode_ == GraphChart::kStackedMode;
}

void* MetricDragDropEntity::GetData(const char* key)
{
    // Any other key, or none, gets null, so this entity answers only as a metric drag.
    if (!key || std::strcmp(key, kMetricDragType) != 0) return nullptr;
    // The cast adjusts the pointer to the IMetricDragDrop base, so receivers must cast the void*
    // back to exactly that type.
    return static_cast<IMetricDragDrop*>(this);
}

std::shared_ptr<IMetricBuffer> MetricDragDropEntity::GetDataSource(uint32_t index)
{
    return pool_->GetBuffer(uris_[index], title_);
}
