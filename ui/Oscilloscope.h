#pragma once
// A small scrolling bar chart: per trace it keeps the last N sample pairs in a ring (one pixel
// column each, N following the width) and draws each as a one-pixel bar between its two
// values, with the trace's running average as a two-pixel bar at the right edge, labelled
// horizontal grid lines, a legend of trace labels stacked up from the bottom, and the caption.
// A left-button drag moves it.
#include "ui/TextLayout.h"
#include "ui/Window.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace UI {

struct OscilloscopeGridLine {
    float value = 0;
    std::wstring label;
};

struct OscilloscopeTrace {
    double firstSum = 0;  // over the samples in the ring
    double secondSum = 0;
    uint32_t color = 0xFFFFFFFF;
    std::wstring label;
    TextLayout layout;
    bool shown = true;
};

class Oscilloscope : public Window {
public:
    // One sample of one trace: the bar runs from second to first.
    using Sample = std::pair<float, float>;
    struct GridLineEntry {
        float value;
        const wchar_t* label;
    };

    static Handle<Oscilloscope> Create(const AllocationInfo& alloc, float x, float y, float width,
                                       float height);
    explicit Oscilloscope(const AllocationInfo& alloc);

    // Grows with default traces or cuts, then clears the samples.
    void SetTraceCount(size_t count);
    void ResetSamples();
    void SetValueRange(float min, float max);
    // Each applies to the first min(count, trace count) traces.
    void SetTraceColors(const uint32_t* colors, size_t count);
    void SetTraceShown(const bool* flags, size_t count);
    void SetTraceLabels(const std::wstring* labels, size_t count);
    const std::wstring& GetTraceLabel(size_t index) const { return traces_[index].label; }
    // The list becomes exactly these entries.
    void SetGridLines(const GridLineEntry* entries, size_t count);
    // One new sample set: samples[t] for trace t; traces beyond count keep the overwritten
    // set's pair. Nothing without traces.
    void PushSamples(const Sample* samples, size_t count);
    // The set of the given age (0 the newest, N - 1 the oldest).
    void GetSample(size_t age, Sample* out, size_t count) const;
    // The running sums over the stored sets; zero before the first push.
    void GetAverages(Sample* out, size_t count) const;
    void SetMovable(bool movable) { movable_ = movable; }
    bool IsMovable() const { return movable_; }
    // N: one sample per trace and pixel column.
    size_t GetSamplesPerTrace() const { return samplesPerTrace_; }
    size_t GetStoredSets() const { return stored_; }

    bool OnMouseDown(int region, int button, int clicks, float x, float y) override;
    void OnMouseUp(int region, int button, bool cancelled, float x, float y) override;
    bool OnMouseMove(int region, float x, float y) override;
    bool OnMouseEnter(int region, float x, float y) override;
    void OnResized(float width, float height) override;
    void OnPaint(DrawContext& dc) override;
    void OnFontChanged(Font* font) override;

protected:
    ~Oscilloscope() override = default;

private:
    bool HoldsCapture() const;
    void LayOutLabel(OscilloscopeTrace& trace);
    // Returns the legend's height.
    float PaintLegend(DrawContext& dc);
    void PaintGridLine(DrawContext& dc, const OscilloscopeGridLine& line, float c, float b);

    int bar_;
    float min_ = 0;
    float max_ = 1;
    std::vector<OscilloscopeGridLine> gridLines_;
    size_t write_ = 0;  // the pair index the next set starts at
    size_t samplesPerTrace_ = 0;
    size_t stored_ = 0;
    std::vector<Sample> ring_;  // N sets of one pair per trace
    std::vector<OscilloscopeTrace> traces_;
    Vec2 anchor_;
    bool movable_ = true;
};

}  // namespace UI
