#pragma once
// A dragged metric payload over test buffers: a UI::DragDropEntity that offers its
// IMetricDragDrop under "orv/data/metric", as a row dragged out of the metric list does, with
// the URIs of the given buffers, a title, the chart mode and the summed-maximum flag. GetDataSource
// hands out the buffers themselves, so a test sees what a chart does with them.
#include "tests/support/FakeMetricBuffer.h"
#include "views/GraphChart.h"
#include "views/IMetricDragDrop.h"

#include <memory>
#include <string>
#include <vector>

namespace test {

class FakeMetricDrag : public UI::DragDropEntity, public IMetricDragDrop {
public:
    explicit FakeMetricDrag(std::vector<std::shared_ptr<FakeMetricBuffer>> buffers,
                            std::wstring title = L"Group", int32_t mode = GraphChart::kLineMode,
                            bool summedMaximum = false)
        : buffers_(std::move(buffers)),
          title_(std::move(title)),
          mode_(mode),
          summedMaximum_(summedMaximum)
    {
    }

    bool Paint(UI::DrawContext&) override { return false; }
    void* GetData(const char* key) override
    {
        const bool metric = key && std::string(key) == kMetricDragType;
        return metric ? static_cast<IMetricDragDrop*>(this) : nullptr;
    }

    uint64_t GetCount() override { return buffers_.size(); }
    std::shared_ptr<IMetricBuffer> GetDataSource(uint32_t index) override
    {
        ++sourcesTaken;
        return buffers_.at(index);
    }
    std::wstring GetTitle() override { return title_; }
    std::wstring GetUri(uint32_t index) override { return buffers_.at(index)->GetUri(); }
    bool IsStacked() override { return mode_ == GraphChart::kStackedMode; }
    bool IsSummedMaximum() override { return summedMaximum_; }
    int32_t GetChartMode() override { return mode_; }

    int sourcesTaken = 0;

private:
    std::vector<std::shared_ptr<FakeMetricBuffer>> buffers_;
    std::wstring title_;
    int32_t mode_;
    bool summedMaximum_;
};

}  // namespace test
