#include "ui/Colors.h"

#include "tests/support/Contrast.h"

#include <gtest/gtest.h>

namespace {

// Colours as 0xAABBGGRR from the #RRGGBB a page writes.
constexpr uint32_t Rgb(uint32_t rgb)
{
    return 0xFF000000 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

// The guidelines' own figures, and those of colours the program draws.
TEST(Colors, ContrastRatioHasTheGuidelinesFigures)
{
    struct Case {
        uint32_t a, b;
        double ratio;
    };
    const Case cases[] = {
        {Rgb(0xFFFFFF), Rgb(0x000000), 21},
        {Rgb(0x000000), Rgb(0xFFFFFF), 21},
        {Rgb(0x777777), Rgb(0xFFFFFF), 4.48},  // the well-known grey just short of 4.5
        {Rgb(0x767676), Rgb(0xFFFFFF), 4.54},
        {Rgb(0xAB0410), Rgb(0x525355), 1.01},
        {Rgb(0xA410FF), Rgb(0x525355), 1.50},
        {Rgb(0x7F7F7F), Rgb(0x525355), 1.92},
        {Rgb(0x343538), Rgb(0x18191C), 1.43},
        {Rgb(0x123456), Rgb(0x123456), 1},
        {Rgb(0xFFFFFF) & 0xFFFFFF, Rgb(0x000000), 21},  // alpha plays no part
    };
    for (const Case& c : cases)
        EXPECT_NEAR(UI::ContrastRatio(c.a, c.b), c.ratio, 0.005) << std::hex << c.a << " " << c.b;
}

TEST(Colors, BlendOverMixesByAlphaIntoAnOpaqueColour)
{
    // The colour table's edit hint on the edit's fill.
    EXPECT_EQ(UI::BlendOver(0x1FFFFFFF, Rgb(0x18191C)), Rgb(0x343538));
    EXPECT_EQ(UI::BlendOver(0xFF102030, Rgb(0xFFFFFF)), 0xFF102030);
    EXPECT_EQ(UI::BlendOver(0x00102030, 0x00405060), 0xFF405060);
    EXPECT_EQ(UI::BlendOver(0x80FFFFFF, 0xFF000000), 0xFF808080);
}

TEST(Colors, TintedMultipliesEveryChannelAlphaIncluded)
{
    // The console's fill: its sprite's dark panel under the program's translucent tint.
    EXPECT_EQ(UI::Tinted(Rgb(0x18191C), 0xEFFFFFFF), 0xEF1C1918);
    EXPECT_EQ(UI::Tinted(0x80FFFFFF, 0xFF102030), 0x80102030);
    EXPECT_EQ(UI::Tinted(0xFF102030, UI::kWhite), 0xFF102030);
    EXPECT_EQ(UI::Tinted(0xFF7F7F7F, 0x7F7F7F7F), 0x7F3F3F3F);
}

// A text that reads keeps its colour; one that does not is moved, as little as reads, away from
// the background: brightened in proportion on a dark one (then whitened), darkened on a light
// one. A transparent text shows nothing and stays.
TEST(Colors, ReadableOnMovesATextColourJustFarEnoughToRead)
{
    const uint32_t dark = Rgb(0x303135), light = Rgb(0xE8E8E8);
    struct Case {
        const char* name;
        uint32_t text, background;
        bool changed;
    };
    const Case cases[] = {
        {"green reads on dark", Rgb(0x10FF10), dark, false},
        {"red on dark", Rgb(0xAB0410), dark, true},
        {"purple on dark", Rgb(0xA410FF), dark, true},
        {"grey on dark", Rgb(0x7F7F7F), dark, true},
        {"black on dark", Rgb(0x000000), dark, true},
        {"darker than the background", Rgb(0x200408), dark, true},
        {"faint white on the edit", 0x1FFFFFFF, Rgb(0x18191C), true},
        {"yellow on light", Rgb(0xFCF610), light, true},
        {"black reads on light", Rgb(0x000000), light, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t out = UI::ReadableOn(c.text, c.background);
        const uint32_t drawn = UI::BlendOver(c.text, c.background);
        EXPECT_EQ(out >> 24, 0xFFu);
        EXPECT_GE(UI::ContrastRatio(out, c.background), UI::kTextContrast) << std::hex << out;
        EXPECT_EQ(out != drawn, c.changed) << std::hex << out;
        if (!c.changed || (drawn & 0xFFFFFF) == 0) continue;
        // The hue of the text as drawn stays, and not much more than reading asks for is done.
        EXPECT_NEAR(test::Hue(out), test::Hue(drawn), 3) << std::hex << out;
        EXPECT_LT(UI::ContrastRatio(out, c.background), UI::kTextContrast + 0.3) << std::hex << out;
    }
    // Brightening comes first: a red keeps its saturation as long as it can.
    EXPECT_EQ(UI::ReadableOn(Rgb(0xAB0410), dark) & 0xFF, 0xFFu) << "full red";
    EXPECT_EQ(UI::ReadableOn(0x00FFFFFF, dark), 0x00FFFFFFu);
}

}  // namespace
