/*
 * Formats metric samples into three texts and paints them. OnMetricValue formats each sample as it
 * arrives, and OnTick counts the seconds since the last one and shows a zero sample once
 * toolbar.fps_silence_time has passed. OnPaint draws whatever FitTexts lets fit. SetMetric comes
 * first: without a source nothing is painted, and without a server the ticks change nothing.
 */
#include "views/DigitalDisplay.h"

#include "server/ServerAPI.h"
#include "settings/AppConfig.h"
#include "ui/Colors.h"
#include "ui/DrawContext.h"
#include "ui/Font.h"
#include "ui/FontRegistry.h"
#include "ui/SpriteAtlas.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr wchar_t kNoValue[] = L"--";

// Fixed notation without decimals, halves to the even neighbour, whatever the locale.
std::wstring WholeNumber(double value)
{
    char buffer[400];  // the longest double in fixed notation has 309 digits and a sign
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    // result.ptr marks the end of the digits, and each char widens to one wchar_t.
    return std::wstring(buffer, result.ptr);
}

float Width(UI::Font* font, const std::wstring& text)
{
    // A missing font measures as zero width, so the callers still get a number.
    return font ? font->LayoutText(text).width : 0.0f;
}

}  // namespace

UI::Handle<DigitalDisplay> DigitalDisplay::Create(const UI::AllocationInfo& alloc)
{
    return UI::MakeHandle<DigitalDisplay>(alloc);
}

DigitalDisplay::DigitalDisplay(const UI::AllocationInfo& alloc)
    : UI::Window(alloc),
      bigFont_(GetFontRegistry().Find("orv/font/big_numbers")),
      smallerFont_(GetFontRegistry().Find("ui/font/title"))
{
    // Without a window manager, tick_ stays null.
    if (UI::WindowManager* manager = GetWindowManager()) tick_ = manager->SubscribeTick(this);
    SetText(L"DigitalDisplay");
    const int panel = GetSpriteAtlas().Find("orv/toolbar/window");
    SetSprite(panel, 0, kAllFromSprite);
    // Blending over black gives the colour that ReadableOn lifts the texts against in OnPaint.
    panelColor_ = UI::BlendOver(GetSpriteAtlas().GetCentreColor(panel, 0), UI::kBlack);
}

DigitalDisplay::~DigitalDisplay()
{
    tick_.reset();
    subscription_.reset();
    source_.reset();
}

void DigitalDisplay::SetMetric(std::shared_ptr<IMetricDataSource> source, ServerAPI* server)
{
    source_ = std::move(source);
    server_ = server;
    if (!server_) return;
    // A null source drops the last subscription. A null server has already returned, so the last
    // subscription stays.
    subscription_ = source_ ? server_->AddMetricListener(source_->GetUri(), this) : nullptr;
}

void DigitalDisplay::UpdateText(const MetricSample* sample)
{
    if (!sample || !source_ || !source_->IsAvailable()) {
        low_.clear();
        high_.clear();
        value_ = kNoValue;
        return;
    }
    low_ = WholeNumber(sample->min);
    high_ = WholeNumber(sample->max);
    value_ = WholeNumber(sample->value);
}

float DigitalDisplay::GetPreferredWidth() const
{
    return Width(GetFont(), L"H:0000") + Width(bigFont_, L"00000");
}

void DigitalDisplay::OnMetricValue(const MetricSample& sample)
{
    silence_ = 0;
    UpdateText(&sample);
}

void DigitalDisplay::OnTick(float seconds)
{
    // A paused target sends nothing: its last value stays.
    if (!server_ || server_->IsActionActive(ACTION_PAUSE)) return;
    silence_ += seconds;
    // A silence equal to the setting still waits. Because silence_ restarts below, zero is shown
    // again each such period until a sample comes.
    if (silence_ <= TheAppConfig.toolbar.fps_silence_time->GetInRange()) return;
    // A value-initialized sample formats as "0" for all three texts, or as "--" while the source
    // is unavailable.
    const MetricSample zero{};
    UpdateText(&zero);
    silence_ = 0;
}

// The size is made for four-digit high and low values beside a five-digit value: larger ones
// (a frame rate of thousands, any other metric) would run into each other.
DigitalDisplay::Fit DigitalDisplay::FitTexts(float width) const
{
    UI::Font* font = GetFont();
    // Both lines share one label column, as wide as the wider label.
    const float labels = std::max(Width(font, L"H:"), Width(font, L"L:"));
    const float minMax =
        labels + std::max(Width(font, high_), Width(font, low_)) + Width(font, L" ");
    // At width 100, a 60-wide big value beside 35 of high, low and labels fits side by side.
    if (Width(bigFont_, value_) + minMax <= width) return {bigFont_, true, false};
    // Otherwise the high and low lines drop out, and the value takes the first font, from big down
    // to the window font, that holds it alone. A missing font is skipped.
    for (UI::Font* valueFont : {bigFont_, smallerFont_, font}) {
        if (valueFont && Width(valueFont, value_) <= width) return {valueFont, false, false};
    }
    // No font holds the value, so the window font is used and OnPaint clips it to the window.
    return {font, false, true};
}

void DigitalDisplay::OnPaint(UI::DrawContext& dc)
{
    UI::Window::OnPaint(dc);
    if (!source_) return;
    const auto& settings = TheAppConfig.toolbar;
    const uint32_t valueColor = UI::ReadableOn(settings.fps_value_color->GetColor(), panelColor_);
    const uint32_t labelColor = UI::ReadableOn(settings.fps_minmax_color->GetColor(), panelColor_);
    const float w = GetSize().x, h = GetSize().y;
    const Fit fit = FitTexts(w);
    if (fit.clipped) dc.PushClip({0, 0}, {w, h});
    dc.DrawText(fit.valueFont, valueColor, value_, UI::kAlignMiddleRight, w,
                h / 2 + settings.fps_value_offset->GetFloat());
    if (fit.clipped) dc.PopClip();
    if (!fit.minMax) return;

    UI::Font* font = GetFont();
    const float labels = std::max(Width(font, L"H:"), Width(font, L"L:"));
    const float top = settings.fps_max_offset->GetFloat();
    // The labels end at x = labels and the numbers start there, so both lines meet at one column.
    dc.DrawText(font, labelColor, L"H:", UI::kAlignTopRight, labels, top);
    dc.DrawText(font, valueColor, high_, UI::kAlignTopLeft, labels, top);
    // The low line's bottom lies fps_min_offset above the window's bottom.
    const float bottom = h - settings.fps_min_offset->GetFloat();
    dc.DrawText(font, labelColor, L"L:", UI::kAlignBottomRight, labels, bottom);
    dc.DrawText(font, valueColor, low_, UI::kAlignBottomLeft, labels, bottom);
}
