// The tool bar with the program's art: the return and frame-capture buttons are 42 by 32, the
// CSV-export button 40 by 32, the trace and pause buttons 32 by 32, all without borders; the
// read-out's window sprite has borders of 2, 5, 2 and 5, and its preferred width is 142 in the
// UI kit's fonts.
#include "views/ToolBar.h"

#include "settings/AppConfig.h"
#include "tests/support/BlankTga.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/UiTestContext.h"
#include "ui/Image.h"
#include "ui/SpriteAtlas.h"

#include <gtest/gtest.h>

namespace {

// Collects the x positions of the four action buttons in the group, left to right, so a case can
// compare the whole row in one check.
std::vector<float> ButtonXs(const ToolBar& bar)
{
    return {bar.GetCsvExportButton().GetPosition().x, bar.GetFrameCaptureButton().GetPosition().x,
            bar.GetTraceCaptureButton().GetPosition().x, bar.GetPauseButton().GetPosition().x};
}

class ToolBarTest : public testing::Test {
protected:
    test::UiTestContext ui;
};

// With the art's widths of 40, 42, 32 and 32, each x is the previous x plus the previous width
// plus the spacing. At spacing 16 that gives 0, 40+16=56, 56+42+16=114 and 114+32+16=162, and the
// group is 162+32=194 wide.
TEST_F(ToolBarTest, TheActionButtonsStandInARowSpacedBySetting)
{
    const struct Case {
        double spacing;
        std::vector<float> xs;
        float groupWidth;
    } cases[] = {
        {16, {0, 56, 114, 162}, 194},
        {0, {0, 40, 82, 114}, 146},
        {4.5, {0, 44.5, 91, 127.5}, 159.5},
    };
    for (const Case& c : cases) {
        // Restores the setting when the case ends, so the next case and other tests start from the
        // value before it.
        ScopedSetting spacing(TheAppConfig.toolbar.button_spacing, c.spacing);
        auto bar = ToolBar::Create({&ui.Context()});
        EXPECT_EQ(ButtonXs(*bar), c.xs) << c.spacing;
        EXPECT_EQ(bar->GetGroup().GetSize().x, c.groupWidth) << c.spacing;
        EXPECT_EQ(bar->GetGroup().GetSize().y, 32) << c.spacing;
        EXPECT_EQ(bar->GetPauseButton().GetPosition().y, 0) << c.spacing;
    }
}

// Buttons of other sizes: a blank sheet with the tool bar's sprites alone, each button 40 wide
// with four frames in a row.
TEST(ToolBarButtonSizes, ShorterButtonsAreCentredInTheTallestHeight)
{
    // Leaves out the desktop sheets so that only the sheet added below supplies the tool bar's
    // sprite names.
    test::UiTestContext::Options options;
    options.desktopSheets = false;
    test::UiTestContext ui(options);
    // Each record is 160 wide with 4 frames, so every button is 40 wide; the heights 30, 32, 40,
    // 24 and 31 differ on purpose.
    const UI::SpriteRecord rows[] = {
        {"orv/toolbar/button_return", 0, 0, 160, 30, 4, 1, {}},
        {"orv/toolbar/button_csvexport", 0, 0, 160, 32, 4, 1, {}},
        {"orv/toolbar/button_frame", 0, 0, 160, 40, 4, 1, {}},
        {"orv/toolbar/button_trace", 0, 0, 160, 24, 4, 1, {}},
        {"orv/toolbar/button_pause", 0, 0, 160, 31, 4, 1, {}},
        {"orv/toolbar/background", 0, 0, 8, 8, 1, 1, {}},
        {"orv/toolbar/window", 0, 0, 8, 8, 1, 1, {}},
    };
    const std::vector<uint8_t> sheet = test::BlankTga(160, 40);
    ui.Atlas().AddSheet(UI::CreateTgaImageFromMemory(sheet.data(), sheet.size()), rows,
                        std::size(rows));
    ScopedSetting spacing(TheAppConfig.toolbar.button_spacing, 16);
    auto bar = ToolBar::Create({&ui.Context()});
    // Every button is 40 wide, so at spacing 16 the row is 0, 56, 112 and 168, and the group is
    // 168+40=208 wide and as high as the 40-high frame button.
    EXPECT_EQ(ButtonXs(*bar), (std::vector<float>{0, 56, 112, 168}));
    EXPECT_EQ(bar->GetGroup().GetSize().x, 208);
    EXPECT_EQ(bar->GetGroup().GetSize().y, 40);
    const std::vector<float> tops = {
        bar->GetCsvExportButton().GetPosition().y, bar->GetFrameCaptureButton().GetPosition().y,
        bar->GetTraceCaptureButton().GetPosition().y, bar->GetPauseButton().GetPosition().y};
    // Each top is (40 minus the button's height) / 2 and is not floored: (40-32)/2=4, 0,
    // (40-24)/2=8 and (40-31)/2=4.5.
    EXPECT_EQ(tops, (std::vector<float>{4, 0, 8, 4.5}));

    // The return button is placed by the same floored margin on both axes, while the group is
    // centred without flooring: (600-208)/2=196 and (45-40)/2=2.5.
    bar->SetSize(600, 45);
    EXPECT_EQ(bar->GetReturnButton().GetPosition().x, 7) << "floor((45 - 30) / 2)";
    EXPECT_EQ(bar->GetReturnButton().GetPosition().y, 7);
    EXPECT_EQ(bar->GetGroup().GetPosition().x, 196);
    EXPECT_EQ(bar->GetGroup().GetPosition().y, 2.5);
}

// Checks the bar's caption and background, its three direct children in order, and then the four
// group buttons in order with nothing after them.
TEST_F(ToolBarTest, BuildsItsChildrenInOrderWithTheirArt)
{
    auto bar = ToolBar::Create({&ui.Context()});
    EXPECT_EQ(bar->GetText(), L"tool bar");
    EXPECT_EQ(bar->GetSprite(UI::Window::kBackgroundLayer),
              ui.Atlas().Find("orv/toolbar/background"));
    EXPECT_EQ(bar->GetFirstChild(), &bar->GetReturnButton());
    EXPECT_EQ(bar->GetReturnButton().GetNextSibling(), &bar->GetGroup());
    EXPECT_EQ(bar->GetGroup().GetNextSibling(), &bar->GetReadOut());
    const UI::Container* expected[] = {&bar->GetCsvExportButton(), &bar->GetFrameCaptureButton(),
                                       &bar->GetTraceCaptureButton(), &bar->GetPauseButton()};
    const UI::Container* child = bar->GetGroup().GetFirstChild();
    for (const UI::Container* button : expected) {
        EXPECT_EQ(child, button);
        // Stops walking on a missing sibling so that a short list fails the checks below instead
        // of dereferencing null.
        child = child ? child->GetNextSibling() : nullptr;
    }
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(bar->GetReturnButton().GetSprite(UI::Window::kBackgroundLayer),
              ui.Atlas().Find("orv/toolbar/button_return"));
    EXPECT_EQ(bar->GetPauseButton().GetSprite(UI::Window::kBackgroundLayer),
              ui.Atlas().Find("orv/toolbar/button_pause"));
}

// The group is 194 wide at the default spacing, so groupX is (800-194)/2=303 and groupY is
// (46-32)/2=7. On odd sizes the group takes half pixels (303.5, 7.5), but the return button stays
// at the floored 7.
TEST_F(ToolBarTest, ResizingCentresTheGroupAndPutsTheReadOutAtTheRight)
{
    const struct Case {
        const char* name;
        float width, height;
        double fpsTop, fpsRight;
        float groupX, groupY, returnXY;
        float readOutX, readOutY, readOutHeight;  // client rectangle
    } cases[] = {
        {"default settings", 800, 46, 0, 6, 303, 7, 7, 800 - 138 - 2 - 6, 5, 36},
        {"not floored", 801, 47, 0, 6, 303.5, 7.5, 7, 801 - 138 - 2 - 6, 5, 37},
        {"offsets", 800, 46, 4, 10, 303, 7, 7, 800 - 138 - 2 - 10, 4 + 5, 46 - 8 - 10},
    };
    for (const Case& c : cases) {
        ScopedSetting top(TheAppConfig.toolbar.fps_offset_vertical, c.fpsTop);
        ScopedSetting right(TheAppConfig.toolbar.fps_offset_right, c.fpsRight);
        auto bar = ToolBar::Create({&ui.Context()});
        bar->SetSize(c.width, c.height);
        EXPECT_EQ(bar->GetGroup().GetPosition().x, c.groupX) << c.name;
        EXPECT_EQ(bar->GetGroup().GetPosition().y, c.groupY) << c.name;
        EXPECT_EQ(bar->GetReturnButton().GetPosition().x, c.returnXY) << c.name;
        EXPECT_EQ(bar->GetReturnButton().GetPosition().y, c.returnXY) << c.name;
        const DigitalDisplay& readOut = bar->GetReadOut();
        // The read-out's outer width is its preferred 142, and its client width is 4 less (138)
        // because of the two side borders of 2.
        EXPECT_EQ(readOut.GetSize().x + 4, readOut.GetPreferredWidth()) << c.name;
        // Client x is the bar's width minus the right offset, the right border of 2 and the client
        // width. With the defaults that is 800-6-2-138.
        EXPECT_EQ(readOut.GetPosition().x, c.readOutX) << c.name;
        EXPECT_EQ(readOut.GetPosition().y, c.readOutY) << c.name;
        // Client y is the vertical offset plus the top border of 5. The height loses the offset
        // twice and both borders: 46-2*4-10=28 with offsets, and 46-10=36 without.
        EXPECT_EQ(readOut.GetSize().y, c.readOutHeight) << c.name;
    }
}

}  // namespace
