#pragma once
// The payload of a metric drag: the metrics a dragged list row stands for, offered by its
// UI::DragDropEntity under kMetricDragType. Neither interface owns or destroys anything: a
// payload lives and dies with the entity that offers it.
#include "ui/DragDropEntity.h"
#include "views/IMetricBuffer.h"

#include <cstdint>
#include <memory>
#include <string>

inline constexpr char kMetricDragType[] = "orv/data/metric";

class IMetricDataSourceProvider {
public:
    virtual uint64_t GetCount() = 0;
    // The live buffer of metric index (below GetCount()), shared with every other view of it;
    // getting it subscribes the metric when nothing showed it yet.
    virtual std::shared_ptr<IMetricBuffer> GetDataSource(uint32_t index) = 0;

protected:
    ~IMetricDataSourceProvider() = default;
};

class IMetricDragDrop : public IMetricDataSourceProvider {
public:
    virtual std::wstring GetTitle() = 0;
    virtual std::wstring GetUri(uint32_t index) = 0;
    // A breakdown group: its metrics are drawn stacked, and their maxima summed for the scale.
    virtual bool IsStacked() = 0;
    virtual bool IsSummedMaximum() = 0;
    // The chart mode (a GraphChart mode) in which a drop shows the metrics.
    virtual int32_t GetChartMode() = 0;

protected:
    ~IMetricDragDrop() = default;
};

// The metric payload of a dragged entity; null for none or for another kind of payload.
inline IMetricDragDrop* GetMetricDragDrop(UI::DragDropEntity* entity)
{
    return entity ? static_cast<IMetricDragDrop*>(entity->GetData(kMetricDragType)) : nullptr;
}
