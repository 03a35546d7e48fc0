#pragma once
// The tool bar's large read-out of one metric: the current value in big digits, right-aligned,
// and the sample's high and low on two small lines labelled "H:" and "L:" at its left. It shows
// every sample as it arrives and falls to zero when none comes for a while, except while the
// server's pause action is active. Texts that don't fit its width side by side never overlap:
// the high and low lines give way first, then the value takes smaller fonts. Main thread only.
#include "ServerAPI/IMetricListener.h"
#include "ServerAPI/Subscription.h"
#include "ui/Window.h"
#include "ui/WindowManager.h"
#include "views/IMetricDataSource.h"

#include <memory>
#include <string>

class ServerAPI;

class DigitalDisplay : public UI::Window, public IMetricListener {
public:
    static UI::Handle<DigitalDisplay> Create(const UI::AllocationInfo& alloc);
    explicit DigitalDisplay(const UI::AllocationInfo& alloc);

    // Keeps both; with a server, listens to the source's metric (replacing the last
    // subscription). A null server keeps the last subscription.
    void SetMetric(std::shared_ptr<IMetricDataSource> source, ServerAPI* server);
    // The three texts from the sample's minimum, maximum and value; "--" and two empty lines
    // without a sample or while the metric is missing from the server's list.
    void UpdateText(const MetricSample* sample);
    // Room for "H:0000" in the window font and "00000" in the big font.
    float GetPreferredWidth() const;

    // IMetricListener
    void OnMetricValue(const MetricSample& sample) override;

    void OnTick(float seconds) override;
    void OnPaint(UI::DrawContext& dc) override;

    const std::wstring& GetLowText() const { return low_; }
    const std::wstring& GetHighText() const { return high_; }
    const std::wstring& GetValueText() const { return value_; }

protected:
    ~DigitalDisplay() override;

private:
    // How the texts share the width: the value's font, and whether the high and low lines show.
    struct Fit {
        UI::Font* valueFont;
        bool minMax;
        bool clipped;  // not even the smallest font holds the value: it is cut at the edges
    };
    Fit FitTexts(float width) const;

    ServerAPI* server_ = nullptr;
    std::shared_ptr<IMetricDataSource> source_;
    std::unique_ptr<Subscription> subscription_;
    std::wstring low_;
    std::wstring high_;
    std::wstring value_;
    float silence_ = 0;
    std::unique_ptr<UI::TickSubscription> tick_;
    UI::Font* bigFont_;
    UI::Font* smallerFont_;  // the first step down from the big font
    uint32_t panelColor_;    // under the texts, which are lifted until they read on it
};
