// The read-out against the headless UI kit: its window font ("ui/font/main") advances 7 pixels
// a character and is 14 high, the big font 20 and 40.
#include "views/DigitalDisplay.h"

#include "settings/AppConfig.h"
#include "tests/support/Contrast.h"
#include "tests/support/DrawnText.h"
#include "tests/support/FakeMetricBuffer.h"
#include "tests/support/MetricFeed.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/UiTestContext.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The metric the fixture's buffer and the display's first subscription use; kOther is the second
// metric, used when the subscription is replaced.
const std::wstring kUri = L"metric.hud.frame_rate";
const std::wstring kOther = L"metric.other";

class DigitalDisplayTest : public testing::Test {
protected:
    DigitalDisplayTest()
    {
        // Both metrics are attached to the feed up front, so feed.Send can deliver samples for
        // either without further setup.
        feed.Attach({test::MetricFeed::Metric(kUri), test::MetricFeed::Metric(kOther)});
    }

    // Time only advances through the window manager's Tick, which is what drives the display's
    // silence timer in these tests.
    void Tick(float seconds) { ui.Context().GetWindowManager().Tick(seconds); }
    void Pause(bool active)
    {
        // The state word holds the action's wire id in its low 32 bits and the flags shifted into
        // the high 32 bits; "available" is set in both cases and "active" only when pausing.
        const uint64_t flags = kActionFlagAvailable | (active ? kActionFlagActive : 0);
        feed.api.OnActionStates({uint64_t(kActionWireIds[ACTION_PAUSE]) | flags << 32});
    }
    // Returns the texts drawn in painting order, which the paint tests index by position.
    std::vector<test::DrawnText> Paint() { return test::PaintTexts(ui, *display); }
    // value, low and high as shown.
    std::wstring Texts() const
    {
        return display->GetValueText() + L"|" + display->GetLowText() + L"|" +
               display->GetHighText();
    }

    test::UiTestContext ui;
    test::MetricFeed feed;
    // The test flips this buffer's available field to make the metric appear missing from the
    // server's list.
    std::shared_ptr<test::FakeMetricBuffer> source = std::make_shared<test::FakeMetricBuffer>(kUri);
    UI::Handle<DigitalDisplay> display = DigitalDisplay::Create({&ui.Context()});
};

TEST_F(DigitalDisplayTest, StartsEmptyWithItsWindowLook)
{
    EXPECT_EQ(Texts(), L"||");
    EXPECT_EQ(display->GetText(), L"DigitalDisplay");
    const int sprite = ui.Atlas().Find("orv/toolbar/window");
    EXPECT_EQ(display->GetSprite(UI::Window::kBackgroundLayer), sprite);
    EXPECT_EQ(display->GetSprite(UI::Window::kBorderLayer), sprite);
    EXPECT_EQ(display->GetBorderTop(), 5);
    // Six window-font characters ("H:0000", 6 × 7 = 42) beside five big digits (5 × 20 = 100) make
    // 142 pixels.
    EXPECT_EQ(display->GetPreferredWidth(), 6 * 7 + 5 * 20);
    // With no source set, painting draws only the window and no texts.
    EXPECT_TRUE(Paint().empty()) << "no source: only the window";
}

TEST_F(DigitalDisplayTest, ValuesAreWholeNumbersRoundedHalfToEven)
{
    display->SetMetric(source, &feed.api);
    // Each case's texts read value|low|high, with low from min and high from max.
    const struct Case {
        MetricSample sample;  // min, max, value
        const wchar_t* texts;
    } cases[] = {
        {{58.4, 61.5, 59.6, 0, 0}, L"60|58|62"},
        {{62.5, 63.5, 0.5, 0, 0}, L"0|62|64"},
        {{1.5, 2.5, 3.5, 0, 0}, L"4|2|2"},
        {{0, 1234567.4, 100000, 0, 0}, L"100000|0|1234567"},
        {{0.49999999999999994, 0, 0, 0, 0}, L"0|0|0"},
    };
    // Halves go to the even neighbour: 61.5 gives 62, 62.5 gives 62, 63.5 gives 64, and 0.5 gives
    // 0. The last case is the largest double below one half; adding 0.5 and flooring would give 1,
    // because that sum rounds up to exactly 1.0.
    for (const Case& c : cases) {
        display->OnMetricValue(c.sample);
        EXPECT_EQ(Texts(), c.texts);
    }
}

TEST_F(DigitalDisplayTest, ShowsDashesWithoutASampleASourceOrTheMetric)
{
    const MetricSample sample{1, 2, 3, 0, 0};
    // Without a source, even a real sample shows only dashes for the value and leaves low and high
    // empty.
    display->UpdateText(&sample);
    EXPECT_EQ(Texts(), L"--||") << "no source";
    display->SetMetric(source, &feed.api);
    display->UpdateText(nullptr);
    EXPECT_EQ(Texts(), L"--||");
    source->available = false;
    display->UpdateText(&sample);
    EXPECT_EQ(Texts(), L"--||") << "the metric is not in the server's list";
    source->available = true;
    display->UpdateText(&sample);
    EXPECT_EQ(Texts(), L"3|1|2");
}

TEST_F(DigitalDisplayTest, ListensToItsMetricThroughTheServer)
{
    display->SetMetric(source, &feed.api);
    feed.Send(kUri, MetricSample{10, 30, 20, 0, 1});
    EXPECT_EQ(Texts(), L"20|10|30");

    auto other = std::make_shared<test::FakeMetricBuffer>(kOther);
    // Passing no server changes the buffer but keeps the old subscription, so kUri samples still
    // reach the display.
    display->SetMetric(other, nullptr);  // no server: the subscription stays
    feed.Send(kUri, MetricSample{11, 31, 21, 0, 2});
    EXPECT_EQ(Texts(), L"21|11|31");

    // With a server, the subscription moves to kOther, so the next kUri sample leaves 21|11|31 in
    // place.
    display->SetMetric(other, &feed.api);  // replaced
    feed.Send(kUri, MetricSample{12, 32, 22, 0, 3});
    EXPECT_EQ(Texts(), L"21|11|31");
    feed.Send(kOther, MetricSample{13, 33, 23, 0, 4});
    EXPECT_EQ(Texts(), L"23|13|33");
}

TEST_F(DigitalDisplayTest, FallsToZeroAfterTheSilenceTimeUnlessPaused)
{
    // Before any metric is set, the timer has nothing to reset.
    Tick(10);
    EXPECT_EQ(Texts(), L"||") << "no server: nothing happens";
    display->SetMetric(source, &feed.api);
    display->OnMetricValue({58, 62, 60, 0, 0});
    Tick(1.5f);
    Tick(1.0f);
    // The silence has to exceed 2.5 s, not just reach it; the extra 0.01 s pushes it past and
    // every text drops to 0.
    EXPECT_EQ(Texts(), L"60|58|62") << "2.5 s is not yet over 2.5 s";
    Tick(0.01f);
    EXPECT_EQ(Texts(), L"0|0|0");

    display->OnMetricValue({58, 62, 60, 0, 0});
    Pause(true);
    Tick(10);
    EXPECT_EQ(Texts(), L"60|58|62") << "a paused target keeps its last value";
    Pause(false);
    Tick(2.0f);
    // The two seconds spent before this sample are discarded, so two more seconds (2 < 2.5) keep
    // 61.
    display->OnMetricValue({58, 62, 61, 0, 0});  // a sample starts the silence afresh
    Tick(2.0f);
    EXPECT_EQ(Texts(), L"61|58|62");

    // With a one-second silence time and the metric unavailable, expiry yields dashes instead of
    // zeros.
    ScopedSetting silence(TheAppConfig.toolbar.fps_silence_time, 1.0);
    source->available = false;
    Tick(1.01f);
    EXPECT_EQ(Texts(), L"--||");
}

TEST_F(DigitalDisplayTest, PaintsTheValueRightAlignedAndHighAndLowAtTheLeft)
{
    display->SetSize(200, 40);
    display->SetMetric(source, &feed.api);
    display->OnMetricValue({8, 120, 60, 0, 0});
    const auto texts = Paint();
    const struct {
        const wchar_t* text;
        float x, y;
        uint32_t color;
    } expected[] = {
        {L"60", 200 - 40, 20 + 1 - 20, 0xFFFFFFFF},  // middle right at (W, H / 2 + 1)
        {L"H:", 0, 2, 0xFF7F7F7F},                   // top right at (14, 2)
        {L"120", 14, 2, 0xFFFFFFFF},
        {L"L:", 0, 40 - 3 - 14, 0xFF7F7F7F},  // bottom right at (14, H - 3)
        {L"8", 14, 40 - 3 - 14, 0xFFFFFFFF},
    };
    // The labels' grey is lifted until it reads on the panel, and stays a grey.
    const uint32_t panel = test::CentreTexel(ui, "orv/toolbar/window");
    // Asserted rather than expected, because the loop indexes expected by the drawn count.
    ASSERT_EQ(texts.size(), std::size(expected));
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i].text, expected[i].text) << i;
        EXPECT_EQ(texts[i].x, expected[i].x) << i;
        EXPECT_EQ(texts[i].y, expected[i].y) << i;
        // 4.5:1 is the WCAG contrast minimum for normal text, measured against the panel's centre
        // texel.
        EXPECT_GE(test::ContrastRatio(texts[i].color, panel), 4.5) << i;
        if (expected[i].color == 0xFFFFFFFF) {
            EXPECT_EQ(texts[i].color, 0xFFFFFFFFu) << i;
        }
        // Colours other than white only need to keep the grey's saturation, so the labels may be
        // lightened but not tinted.
        EXPECT_NEAR(test::Saturation(texts[i].color), test::Saturation(expected[i].color), 0.01)
            << i;
    }
    EXPECT_EQ(texts[0].font, "orv/font/big_numbers");

    ScopedSetting value(TheAppConfig.toolbar.fps_value_color, int32_t(0xFF00FF00));
    ScopedSetting offset(TheAppConfig.toolbar.fps_value_offset, 5);
    const auto recoloured = Paint();
    EXPECT_EQ(recoloured[0].color, 0xFF00FF00u);
    EXPECT_EQ(recoloured[0].y, 20 + 5 - 20);
}

// Sized for "H:0000" beside a five-digit value, the read-out fits larger values without any two
// glyphs overlapping or leaving it: the high and low lines give way first, then the value takes
// the title font, then the window font, cut at the edges when even that is too wide.
TEST_F(DigitalDisplayTest, TextsNeverOverlapWhateverTheirLength)
{
    // 142 pixels, as the first test works out.
    const float width = display->GetPreferredWidth();
    const float height = 40;
    display->SetSize(width, height);
    display->SetMetric(source, &feed.api);
    struct Case {
        const char* name;
        MetricSample sample;   // min, max, value
        const wchar_t* drawn;  // font:text of each text, in painting order
    };
    const Case cases[] = {
        {"two digits", {8, 120, 60, 0, 0}, L"big:60|main:H:|main:120|main:L:|main:8"},
        {"four-digit high and low",
         {1000, 9999, 9998, 0, 0},
         L"big:9998|main:H:|main:9999|main:L:|main:1000"},
        {"negative", {-5, -1, -3, 0, 0}, L"big:-3|main:H:|main:-1|main:L:|main:-5"},
        {"five digits", {19000, 19524, 19523, 0, 0}, L"big:19523"},
        {"six digits", {123000, 123457, 123456, 0, 0}, L"big:123456"},
        {"eight digits", {0, 12345679, 12345678, 0, 0}, L"title:12345678"},
        {"a number of 301 digits", {0, 1e300, 1e300, 0, 0}, L"main:"},
    };
    const std::map<std::string, std::wstring> shortNames = {
        {"orv/font/big_numbers", L"big"}, {"ui/font/title", L"title"}, {"ui/font/main", L"main"}};
    // Glyph quads are told apart from the window's sprite quads by their texture slot, which must
    // be one of the registered fonts' textures.
    std::set<uint32_t> fontSlots;
    for (const auto& [name, font] : ui.Context().GetFontRegistry().GetFonts())
        fontSlots.insert(font->GetTexture());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        display->OnMetricValue(c.sample);
        std::wstring drawn;
        for (const test::DrawnText& text : Paint()) {
            if (!drawn.empty()) drawn += L"|";
            drawn += shortNames.at(text.font) + L":";
            if (std::wstring(c.drawn) != L"main:") drawn += text.text;
        }
        EXPECT_EQ(drawn, c.drawn);

        // What the renderer shows of each glyph: a clip of the read-out's own rectangle cuts them.
        const bool clipped =
            std::any_of(ui.render.clips.begin(), ui.render.clips.end(), [&](const auto& clip) {
                return clip && clip->x == 0 && clip->y == 0 && clip->width == width &&
                       clip->height == height;
            });
        std::vector<UI::Rect> glyphs;
        for (const auto& q : ui.render.quads) {
            if (!fontSlots.count(q.slot)) continue;
            UI::Rect r = q.rect;
            // Only the horizontal clip is applied: glyphs are cut to [0, width], and one lying
            // wholly outside is dropped.
            if (clipped) {
                const float left = std::max(r.x, 0.0f), right = std::min(r.x + r.width, width);
                if (right <= left) continue;
                r.x = left;
                r.width = right - left;
            }
            glyphs.push_back(r);
        }
        // At least one glyph must survive clipping, or the checks below would pass on nothing.
        ASSERT_FALSE(glyphs.empty());
        for (size_t i = 0; i < glyphs.size(); ++i) {
            const UI::Rect& a = glyphs[i];
            EXPECT_TRUE(a.x >= 0 && a.x + a.width <= width && a.y >= 0 && a.y + a.height <= height)
                << "glyph " << i << " at " << a.x << "," << a.y << " leaves the read-out";
            for (size_t j = i + 1; j < glyphs.size(); ++j) {
                const UI::Rect& b = glyphs[j];
                // Rectangles that only touch along an edge count as apart.
                const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x ||
                                   a.y + a.height <= b.y || b.y + b.height <= a.y;
                EXPECT_TRUE(apart) << "glyphs " << i << " and " << j << " overlap";
            }
        }
    }
}

}  // namespace
