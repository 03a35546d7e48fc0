/*
 * Tests the toolkit's buttons against a test UI context whose main font has fixed metrics, so
 * sizes and glyph positions can be worked out by hand. Each test builds a push button, text
 * button, check box or image button through Alloc, which ties it to the fixture's context. It then
 * reads back the widget's size, colours, frames or painted quads. Widgets that need focus or mouse
 * input are first added to root, which SetUp installs as the window manager's root. TextStarts
 * reduces a paint to where each text run of a new colour begins, and the layout tests compare
 * those starts.
 */
#include "ui/Button.h"

#include "tests/support/UiTestContext.h"
#include "ui/CheckBox.h"
#include "ui/ColorTable.h"
#include "ui/ImageButton.h"
#include "ui/KeyCodes.h"
#include "ui/TextButton.h"

#include <gtest/gtest.h>

namespace {

using UI::ButtonBase;
using UI::Handle;
using UI::Window;

// The main font is 14 pixels high; each character advances 7 and is drawn as a 6 x 10 quad
// at the pen position on the line's top.
class ButtonTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A 400 x 300 root gives the widgets in the focus and mouse tests a parent that the window
        // manager routes events through.
        root = UI::Container::Create({&ui.Context()});
        root->SetSize(400, 300);
        wm.SetRoot(root.Get());
    }
    UI::AllocationInfo Alloc() { return {&ui.Context()}; }
    // "x,y" of the first glyph drawn in each colour, in drawing order.
    std::vector<std::pair<std::string, uint32_t>> TextStarts(UI::Container& c)
    {
        // Only quads drawn from the main font's texture count as glyphs, and quads from any other
        // slot are skipped.
        const uint32_t fontSlot = ui.Font("ui/font/main")->GetTexture();
        std::vector<std::pair<std::string, uint32_t>> out;
        uint32_t last = 0;
        for (const auto& q : ui.Paint(c)) {
            // A glyph is recorded only when its colour differs from the last recorded one, so a
            // shadow run followed by its caption yields two entries. A later run in a colour used
            // before, but not last, is recorded again.
            if (q.slot != fontSlot || (!out.empty() && q.color == last)) continue;
            // Positions are truncated to int, so "42,1" is a first glyph whose quad lies at x 42,
            // y 1.
            out.emplace_back(std::to_string(int(q.rect.x)) + "," + std::to_string(int(q.rect.y)),
                             q.color);
            last = q.color;
        }
        return out;
    }

    test::UiTestContext ui;
    // This member is declared after ui, so its initialiser reads a context that is already
    // constructed; it depends on that member order.
    UI::WindowManager& wm = ui.Context().GetWindowManager();
    Handle<UI::Container> root;
};

TEST_F(ButtonTest, EachKindTakesItsColoursAndCursor)
{
    const struct Case {
        const char* kind;
        Handle<ButtonBase> button;
        const char* colors[4];
        int cursor;
    } cases[] = {
        {"push button",
         UI::Button::Create(Alloc(), L"b", 0, 0, -1, -1),
         {"buttonTextNormal", "buttonTextHottrack", "buttonTextPushed", "buttonTextDisabled"},
         3},
        {"text button",
         UI::TextButton::Create(Alloc(), L"t", 0, 0),
         {"hrefTextNormal", "hrefTextHottrack", "hrefTextPushed", "hrefTextDisabled"},
         3},
        {"check box",
         UI::CheckBox::Create(Alloc(), L"c", 0, 0),
         {"listTextNormal", "listTextHot", "listTextHot", "listTextDisabled"},
         3},
        {"image button", UI::ImageButton::Create(Alloc(), "ui/scroll_up", 0, 0), {}, 1},
    };
    for (const Case& c : cases) {
        for (int state = 0; state < ButtonBase::kStateCount; ++state) {
            // The image button's colour names are zero-initialised to null, so every one of its
            // states expects 0. The other kinds look up their named entry, in the order normal,
            // hot, pushed, disabled that the state index follows.
            const uint32_t expected = c.colors[state] ? UI::ColorTable[c.colors[state]] : 0;
            EXPECT_EQ(c.button->GetTextColor(ButtonBase::State(state)), expected)
                << c.kind << " state " << state;
        }
        // The cursor is asked for at 0,0: the three captioned kinds expect one value and the image
        // button another.
        EXPECT_EQ(c.button->GetCursor(0, 0), c.cursor) << c.kind;
        EXPECT_EQ(c.button->GetState(), ButtonBase::kNormal) << c.kind;
    }
}

TEST_F(ButtonTest, APushButtonTakesTheSpritesWidthAndTheCaptionsHeight)
{
    const struct Case {
        float width, height;
        float clientWidth, clientHeight;
    } cases[] = {
        {-1, -1, 96, 14},
        {200, 30, 188, 18},
        {-1, 40, 96, 28},
        {50, -1, 38, 14},
    };
    // The given size includes a border of 6 on each side, so the client is 12 smaller: 200 x 30
    // gives 188 x 18. A size of -1 takes the sprite's width of 96 or the caption's line height of
    // 14 instead.
    for (const Case& c : cases) {
        auto button = UI::Button::Create(Alloc(), L"OK", 5, 6, c.width, c.height);
        EXPECT_EQ(button->GetSize().x, c.clientWidth) << c.width << "x" << c.height;
        EXPECT_EQ(button->GetSize().y, c.clientHeight) << c.width << "x" << c.height;
        EXPECT_EQ(button->GetBorderLeft(), 6);
        EXPECT_EQ(button->GetPosition().x, 5);
    }
    auto button = UI::Button::Create(Alloc(), L"Cancel", 0, 0, -1, -1);
    // Only the width is refitted: "Cancel" is 6 characters of advance 7, which is 42 pixels, and
    // the height stays at the line's 14.
    button->FitToText(true, false);
    EXPECT_EQ(button->GetSize().x, 42);
    EXPECT_EQ(button->GetSize().y, 14);
}

TEST_F(ButtonTest, APushButtonsFrameFollowsItsStateAndItsBorderShowsTheFocus)
{
    auto button = UI::Button::Create(Alloc(), L"OK", 0, 0, -1, -1);
    root->AddChild(button);
    // Both the background and border frames of a push button equal the state's index.
    for (int state = 0; state < ButtonBase::kStateCount; ++state) {
        button->SetState(ButtonBase::State(state));
        EXPECT_EQ(button->GetFrame(Window::kBackgroundLayer), state);
        EXPECT_EQ(button->GetFrame(Window::kBorderLayer), state);
    }
    wm.SetFocus(button.Get());
    EXPECT_EQ(button->GetBorderColor(), UI::Button::kFocusBorderColor);
    wm.SetFocus(nullptr);
    EXPECT_EQ(button->GetBorderColor(), Window::kUntinted);
}

TEST_F(ButtonTest, APushButtonCentresItsCaptionInAnEvenBox)
{
    auto button = UI::Button::Create(Alloc(), L"ab", 0, 0, -1, -1);
    // With "ab" 14 pixels wide, the caption starts at x (98 - 14) / 2 = 42 and y (16 - 14) / 2 =
    // 1.
    button->SetSize(97, 15);  // drawn as if 98 x 16
    button->SetState(ButtonBase::kHot);
    const auto starts = TextStarts(*button);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].first, "42,1");
    EXPECT_EQ(starts[0].second, UI::ColorTable["buttonTextHottrack"]);
}

TEST_F(ButtonTest, ATextButtonIsAsLargeAsItsCaption)
{
    auto button = UI::TextButton::Create(Alloc(), L"link", 3, 4);
    // A text button has no border and is its caption's advance: "link" is 4 x 7 = 28 and "longer
    // link" 77. In the big font the latter is 11 x 20 = 220 wide and 40 high.
    EXPECT_EQ(button->GetSize().x, 28);
    EXPECT_EQ(button->GetSize().y, 14);
    EXPECT_EQ(button->GetBorderLeft(), 0);
    button->SetText(L"longer link");
    EXPECT_EQ(button->GetSize().x, 77);
    button->SetFont(ui.Font("orv/font/big_numbers"));  // 40 pixels, advance 20
    EXPECT_EQ(button->GetSize().x, 220);
    EXPECT_EQ(button->GetSize().y, 40);
    EXPECT_TRUE(button->GetShadow());
    EXPECT_FALSE(button->GetUnderline());
}

TEST_F(ButtonTest, ATextButtonDrawsItsShadowAndUnderline)
{
    auto button = UI::TextButton::Create(Alloc(), L"go", 0, 0);
    const uint32_t normal = UI::ColorTable["hrefTextNormal"];
    // The shadow is drawn first, in opaque black, one pixel right of and one below the caption.
    EXPECT_EQ(TextStarts(*button), (std::vector<std::pair<std::string, uint32_t>>{
                                       {"1,-1", 0xFF000000}, {"0,-2", normal}}));
    // The underline is off by default, so no strip is recorded.
    EXPECT_TRUE(ui.render.strips.empty());

    button->SetUnderline(true);
    button->SetShadow(false);
    // With the shadow off only the caption's run remains, and the underline adds one strip of four
    // points.
    EXPECT_EQ(TextStarts(*button).size(), 1u);
    ASSERT_EQ(ui.render.strips.size(), 1u);
    const auto& strip = ui.render.strips[0];
    ASSERT_EQ(strip.points.size(), 4u);
    EXPECT_FLOAT_EQ(strip.points[1].y, 11.0f);  // row floor(0.8 x 14), one pixel wide
    EXPECT_FLOAT_EQ(strip.points[0].y, 12.0f);
    EXPECT_FLOAT_EQ(strip.points[2].x, 14.0f);  // the caption's width
    EXPECT_EQ(strip.color, normal);

    button->SetShadow(true);
    button->SetEnabled(false);  // no shadow in the disabled look
    const auto starts = TextStarts(*button);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].second, UI::ColorTable["hrefTextDisabled"]);
}

TEST_F(ButtonTest, ACheckBoxIsItsBoxBesideItsCaption)
{
    const struct Case {
        const wchar_t* caption;
        const char* font;
        float width, height;
    } cases[] = {
        {L"", "ui/font/main", 16, 16},
        {L"Hi", "ui/font/main", 30, 16},
        {L"Hi", "orv/font/big_numbers", 56, 40},
    };
    // A check box is its 16-pixel box plus the caption's advance, as high as the larger of the
    // two. "Hi" in the main font gives 16 + 14 = 30 by 16, in the big font 16 + 40 = 56 by 40, and
    // an empty caption the box alone.
    for (const Case& c : cases) {
        auto box = UI::MakeHandle<UI::CheckBox>(Alloc());
        box->SetFont(ui.Font(c.font));
        box->SetText(c.caption);
        EXPECT_EQ(box->GetSize().x, c.width) << c.font;
        EXPECT_EQ(box->GetSize().y, c.height) << c.font;
    }
}

TEST_F(ButtonTest, ACheckBoxTogglesBeforeItsCallbackAndOnlyOnSpace)
{
    auto box = UI::CheckBox::Create(Alloc(), L"VSync", 10, 10);
    root->AddChild(box);
    std::vector<bool> seen;
    // The callback records IsChecked at call time, which shows whether the toggle happened before
    // the callback ran.
    box->ClickCallback = [&] { seen.push_back(box->IsChecked()); };
    wm.SetFocus(box.Get());

    EXPECT_TRUE(wm.OnKey(UI::kKeySpace, 0, UI::kKeyEventDown));
    // Enter is not consumed and does not toggle, so seen stays at one entry.
    EXPECT_FALSE(wm.OnKey(UI::kKeyEnter, 0, UI::kKeyEventDown));
    EXPECT_EQ(seen, std::vector<bool>{true});
    // The expected frames fit the state index plus 4 while checked: checked and normal is 4,
    // pushed and checked 6, hot and unchecked 1, hot and checked 5.
    EXPECT_EQ(box->GetFrame(Window::kBackgroundLayer), 4);

    wm.OnMouse(UI::kMouseLeftDown, 15, 15, 0);  // pushed and checked: frame 6
    EXPECT_EQ(box->GetFrame(Window::kBackgroundLayer), 6);
    wm.OnMouse(UI::kMouseLeftUp, 15, 15, 0);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_EQ(box->GetFrame(Window::kBackgroundLayer), 1);  // hot, unchecked

    box->SetChecked(true);
    // SetChecked changes the frame without firing the callback.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(box->GetFrame(Window::kBackgroundLayer), 5);
    // Not focused: Space still toggles it.
    wm.SetFocus(nullptr);
    // This is called on the box directly rather than through the window manager.
    EXPECT_TRUE(box->OnKeyDown(UI::kKeySpace, 0));
    EXPECT_FALSE(box->IsChecked());
}

TEST_F(ButtonTest, ACheckBoxPaintsItsBoxFocusFrameAndCaption)
{
    auto box = UI::CheckBox::Create(Alloc(), L"ab", 0, 0);
    box->SetSize(30, 20);
    root->AddChild(box);
    const int sprite = ui.Atlas().Find("ui/checkbox");
    const UI::SpriteEntry& entry = ui.Atlas().GetSprite(sprite);
    const auto& quads = ui.Paint(*box);
    ASSERT_FALSE(quads.empty());
    // The box sprite's first rectangle is the first quad painted.
    EXPECT_EQ(quads[0].index, entry.firstRect);
    EXPECT_EQ(quads[0].rect.y, 2);  // centred: (20 - 16) / 2
    EXPECT_EQ(quads[0].rect.width, 16);
    const uint32_t normal = UI::ColorTable["listTextNormal"];
    // Anchored left and centred on y = 10: the 14-pixel line starts at 3.
    EXPECT_EQ(TextStarts(*box), (std::vector<std::pair<std::string, uint32_t>>{{"17,4", 0xFF000000},
                                                                               {"16,3", normal}}));

    const size_t unfocused = ui.Paint(*box).size();
    wm.SetFocus(box.Get());
    // Focus adds exactly 8 quads to the paint and changes nothing else in the count.
    EXPECT_EQ(ui.Paint(*box).size(), unfocused + 8);  // the focus frame's border pieces
}

}  // namespace
