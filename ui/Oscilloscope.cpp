/*
 * Keeps a flat ring of sample pairs, one pair per trace for each of N sets, and paints it as a
 * scrolling chart of vertical bars. OnResized derives N from the width, and ResetSamples rebuilds
 * the ring, so a change of N or of the trace count discards every stored sample. PushSamples
 * writes one set at write_ and keeps each trace's two running sums in step with the ring;
 * GetAverages and the right-edge bars divide those sums by stored_. OnPaint lets PaintLegend take
 * rows at the bottom first, then maps values into the height left over with one scale c and offset
 * b, shared by the sample bars, the average bars and the grid lines.
 */
#include "ui/Oscilloscope.h"

#include "ui/Colors.h"
#include "ui/DrawContext.h"
#include "ui/Font.h"
#include "ui/SpriteAtlas.h"
#include "ui/WindowManager.h"

#include <algorithm>
#include <cmath>

namespace UI {
namespace {

constexpr uint32_t kGridLineColor = 0x77000000;
constexpr int kMinimumWidth = 6;  // up to this width one sample per trace
constexpr int kWidthMargin = 5;   // pixel columns that hold no sample

}  // namespace

Handle<Oscilloscope> Oscilloscope::Create(const AllocationInfo& alloc, float x, float y,
                                          float width, float height)
{
    Handle<Oscilloscope> scope = MakeHandle<Oscilloscope>(alloc);
    scope->SetPosition(x, y);
    scope->SetSize(width, height);
    return scope;
}

Oscilloscope::Oscilloscope(const AllocationInfo& alloc)
    : Window(alloc),
      bar_(GetSpriteAtlas().Find("ui/bar"))
{
    SetSprite(GetSpriteAtlas().Find("ui/oscilloscope"), 0, kAllFromSprite);
}

void Oscilloscope::SetTraceCount(size_t count)
{
    // The ring's layout depends on the trace count, so even the same count restarts with an empty
    // ring.
    traces_.resize(count);
    ResetSamples();
}

void Oscilloscope::ResetSamples()
{
    // Every slot starts at (0, 0), which keeps the running sums exact before the first wrap. With
    // N or the trace count zero the ring is empty, and pushes and reads then do nothing.
    ring_.assign(samplesPerTrace_ * traces_.size(), Sample(0.0f, 0.0f));
    write_ = 0;
    stored_ = 0;
    for (OscilloscopeTrace& trace : traces_) {
        trace.firstSum = 0;
        trace.secondSum = 0;
    }
}

void Oscilloscope::SetValueRange(float min, float max)
{
    // Stored only; OnPaint derives its scale from these, and equal values switch the plot off.
    min_ = min;
    max_ = max;
}

void Oscilloscope::SetTraceColors(const uint32_t* colors, size_t count)
{
    for (size_t t = 0; t < std::min(count, traces_.size()); ++t) traces_[t].color = colors[t];
}

void Oscilloscope::SetTraceShown(const bool* flags, size_t count)
{
    for (size_t t = 0; t < std::min(count, traces_.size()); ++t) traces_[t].shown = flags[t];
}

void Oscilloscope::SetTraceLabels(const std::wstring* labels, size_t count)
{
    for (size_t t = 0; t < std::min(count, traces_.size()); ++t) {
        traces_[t].label = labels[t];
        // Laid out at once; OnFontChanged repeats this for every trace when the font changes.
        LayOutLabel(traces_[t]);
    }
}

void Oscilloscope::LayOutLabel(OscilloscopeTrace& trace)
{
    // Without a font the layout is emptied, and PaintLegend then skips the trace.
    if (Font* font = GetFont())
        font->LayoutText(trace.label, trace.layout);
    else
        trace.layout = TextLayout();
}

void Oscilloscope::SetGridLines(const GridLineEntry* entries, size_t count)
{
    gridLines_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        gridLines_[i].value = entries[i].value;
        // A null label becomes an empty string.
        gridLines_[i].label = entries[i].label ? entries[i].label : L"";
    }
}

void Oscilloscope::PushSamples(const Sample* samples, size_t count)
{
    // With no slots nothing is stored, and write_ and stored_ stay as they are.
    if (ring_.empty()) return;
    for (size_t t = 0; t < std::min(count, traces_.size()); ++t) {
        // The overwritten pair is zero until the ring has wrapped, so the sums always cover
        // exactly the stored samples.
        Sample& slot = ring_[write_ + t];
        traces_[t].firstSum += double(samples[t].first) - slot.first;
        traces_[t].secondSum += double(samples[t].second) - slot.second;
        slot = samples[t];
    }
    // write_ steps one whole set at a time: with N = 3 and 2 traces the ring holds 6 pairs and
    // write_ cycles 0, 2, 4, 0.
    write_ = (write_ + traces_.size()) % ring_.size();
    // stored_ counts sets up to N and then stays there; it is the divisor for every average.
    stored_ = std::min(samplesPerTrace_, stored_ + 1);
}

void Oscilloscope::GetSample(size_t age, Sample* out, size_t count) const
{
    if (ring_.empty()) return;
    // The set at write_ is the next to be overwritten, so age 0 lands one set before it. With N =
    // 4, 2 traces and write_ = 2, age 0 starts at (3*2 + 2) % 8 = 0, the set written last.
    const size_t start = ((samplesPerTrace_ - 1 - age) * traces_.size() + write_) % ring_.size();
    for (size_t t = 0; t < std::min(count, traces_.size()); ++t) out[t] = ring_[start + t];
}

void Oscilloscope::GetAverages(Sample* out, size_t count) const
{
    for (size_t t = 0; t < std::min(count, traces_.size()); ++t) {
        // Before any push the pairs are zero rather than a division by zero.
        if (stored_ == 0) {
            out[t] = Sample(0.0f, 0.0f);
            continue;
        }
        out[t] = Sample(float(traces_[t].firstSum / double(stored_)),
                        float(traces_[t].secondSum / double(stored_)));
    }
}

void Oscilloscope::OnResized(float width, float)
{
    // Width 100 gives 95 samples per trace (columns 0 to 94), and any width up to 6 gives one;
    // int() truncates, so 100.7 also gives 95.
    const size_t n = width > kMinimumWidth ? size_t(int(width) - kWidthMargin) : 1;
    // An unchanged N keeps the stored samples.
    if (n == samplesPerTrace_) return;
    samplesPerTrace_ = n;
    ResetSamples();
}

void Oscilloscope::OnFontChanged(Font*)
{
    for (OscilloscopeTrace& trace : traces_) LayOutLabel(trace);
}

bool Oscilloscope::HoldsCapture() const
{
    return GetWindowManager()->GetCapture() == this;
}

bool Oscilloscope::OnMouseDown(int, int button, int, float x, float y)
{
    // Only a left press on a movable scope takes the capture and records the grab point; every
    // press is reported as handled.
    if (button == 1 && movable_) {
        GetWindowManager()->SetCapture(this);
        anchor_ = {x, y};
    }
    return true;
}

void Oscilloscope::OnMouseUp(int, int button, bool, float, float)
{
    // The capture is released only if this window holds it, so another window's capture is left
    // alone.
    if (button == 1 && HoldsCapture()) GetWindowManager()->SetCapture(nullptr);
}

bool Oscilloscope::OnMouseMove(int, float x, float y)
{
    // Keeps the grabbed point under the pointer.
    if (HoldsCapture())
        SetPosition(x + GetPosition().x - anchor_.x, y + GetPosition().y - anchor_.y);
    return true;
}

bool Oscilloscope::OnMouseEnter(int, float, float)
{
    return true;
}

// Labels flow left to right in rows stacked up from the bottom edge; a row adds the height of the
// label that opens it, and a label that would overflow starts a new row unless it is first in its
// row. Width 100 with labels 60, 50 and 30 wide gives a bottom row [60] and above it [50, 30].
float Oscilloscope::PaintLegend(DrawContext& dc)
{
    const Vec2 size = GetSize();
    float x = 0;
    float height = 0;
    for (const OscilloscopeTrace& trace : traces_) {
        if (!trace.shown || trace.layout.quads.empty()) continue;
        if (x > 0 && x + trace.layout.width > size.x) {
            x = 0;
            height += trace.layout.height;
        } else if (x == 0) {
            height += trace.layout.height;
        }
        dc.DrawTextLayout(trace.color, trace.layout, kAlignTopLeft, x, size.y - height);
        x += trace.layout.width;
    }
    return height;
}

void Oscilloscope::PaintGridLine(DrawContext& dc, const OscilloscopeGridLine& line, float c,
                                 float b)
{
    static const Vec2 kOutline[8] = {{1, 0}, {0, 1},  {-1, 0},  {0, -1},
                                     {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    // Adding 0.5 before floor rounds the line's y to the nearest pixel row, so 41.6 becomes 42.
    const float g = std::floor(c * line.value + b + 0.5f);
    dc.DrawSprite(bar_, kGridLineColor, 0, {0, g}, {GetSize().x, 1});
    // Eight copies, each offset by one pixel, form a black outline that keeps the white label
    // readable over the bars.
    for (const Vec2& d : kOutline)
        dc.DrawText(GetFont(), kBlack, line.label, kAlignBottomLeft, d.x, g + d.y);
    dc.DrawText(GetFont(), kWhite, line.label, kAlignBottomLeft, 0, g);
}

void Oscilloscope::OnPaint(DrawContext& dc)
{
    Window::OnPaint(dc);
    const Vec2 size = GetSize();
    dc.PushClip({0, 0}, size);
    // The legend's rows are taken from the bottom, so the plot uses only the height above them.
    const float plotHeight = size.y - (traces_.empty() ? 0 : PaintLegend(dc));
    // Without a range there is no scale: only the legend and the caption are drawn.
    if (min_ != max_) {
        // c is negative when min < max, so larger values go up: with plotHeight 100, min 0 and max
        // 10, c = -10 and b = 100, and the values 0, 5 and 10 map to y 100, 50 and 0.
        const float c = plotHeight / (min_ - max_);
        const float b = plotHeight - min_ * c;
        const size_t count = traces_.size();
        for (size_t i = 0; i < samplesPerTrace_ && !ring_.empty(); ++i) {
            // Column i shows the set i sets after write_, so column 0 holds the oldest set and
            // column N - 1 the newest, and each push shifts the picture one column left.
            const size_t start = (i * count + write_) % ring_.size();
            for (size_t t = 0; t < count; ++t) {
                if (!traces_[t].shown) continue;
                const Sample& s = ring_[start + t];
                // The bar starts at the y of second, and its height (first - second) * c reaches
                // the y of first.
                dc.DrawSprite(bar_, traces_[t].color, 0, {float(i), c * s.second + b},
                              {1, (s.first - s.second) * c});
            }
        }
        if (stored_ > 0) {
            // Dividing c by stored_ turns each sum into its average: k * sum + b equals c * (sum /
            // stored_) + b.
            const float k = c / float(stored_);
            for (const OscilloscopeTrace& trace : traces_) {
                if (!trace.shown) continue;
                // With width 100 the samples fill columns 0 to 94, and this bar covers 98 to 100,
                // inside the margin that kWidthMargin keeps free.
                dc.DrawSprite(bar_, trace.color, 0, {size.x - 2, k * float(trace.secondSum) + b},
                              {2, float(trace.firstSum - trace.secondSum) * k});
            }
        }
        for (const OscilloscopeGridLine& line : gridLines_) PaintGridLine(dc, line, c, b);
    }
    // The caption is drawn last, so it lies over the bars and grid lines.
    dc.DrawText(GetFont(), kWhite, GetText(), kAlignTopLeft, 0, 0);
    dc.PopClip();
}

}  // namespace UI
