/*
 * Tests UI::Text, a window that lays its caption out as lines and sizes itself to them. Font,
 * alignment, shadow, size and word-wrap changes redo that layout, and painting emits one quad per
 * glyph. The fixture creates each Text at (3, 4) in the shared test context. Paint clears the
 * recorded drawing, paints one frame, and returns each quad's top-left corner and colour in
 * drawing order.
 */
#include "ui/Text.h"

#include "tests/support/UiTestContext.h"
#include "ui/DrawContext.h"

#include <gtest/gtest.h>

namespace {

using UI::Text;

// The main test font is 14 pixels high; each character advances 7 and is drawn as one quad
// whose top-left corner is the pen position on the line's top.
class TextTest : public testing::Test {
protected:
    UI::Handle<Text> Make(const std::wstring& caption, int alignment = 0)
    {
        // The trailing 3 and 4 are the position Create places the window at, as the creation test
        // checks.
        return Text::Create({&ui.Context()}, caption, alignment, 3, 4);
    }
    // "x,y" of each glyph quad painted, with its colour.
    std::vector<std::pair<std::string, uint32_t>> Paint(Text& text)
    {
        // Clearing first keeps quads from an earlier Paint call out of the result.
        ui.render.ClearDrawing();
        UI::DrawContext dc(ui.Context());
        dc.BeginFrame();
        text.OnPaint(dc);
        std::vector<std::pair<std::string, uint32_t>> out;
        for (const auto& q : ui.render.quads)
            out.emplace_back(std::to_string(int(q.rect.x)) + "," + std::to_string(int(q.rect.y)),
                             q.color);
        return out;
    }

    test::UiTestContext ui;
};

TEST_F(TextTest, TheCaptionIsSplitAtNewlinesAndSizesTheWindow)
{
    const struct Case {
        const wchar_t* caption;
        size_t lines;
        float width, height;
    } cases[] = {
        {L"a\nbc", 2, 14, 28}, {L"", 1, 0, 14},          {L"abc\n", 2, 21, 28},
        {L"\n\n", 3, 0, 42},   {L"one line", 1, 56, 14},
    };
    // Width is the widest line times 7 and height is the line count times 14, so "a\nbc" gives 14
    // by 28. A trailing newline adds an empty line, so "\n\n" is three lines and 42 high.
    for (const Case& c : cases) {
        auto text = Make(c.caption);
        EXPECT_EQ(text->GetLines().size(), c.lines) << text->GetText().size();
        EXPECT_EQ(text->GetSize().x, c.width);
        EXPECT_EQ(text->GetSize().y, c.height);
    }
}

TEST_F(TextTest, CreatePlacesTheTextAndStoresTheAlignment)
{
    auto text = Make(L"label", 5);
    EXPECT_EQ(text->GetPosition().x, 3);
    EXPECT_EQ(text->GetPosition().y, 4);
    EXPECT_EQ(text->GetAlignment(), 5);
    EXPECT_EQ(text->GetBorderLeft(), 0);
    EXPECT_EQ(text->GetSprite(UI::Window::kBackgroundLayer), -1);
    EXPECT_TRUE(text->GetShadow());
    EXPECT_EQ(text->GetColor(), 0xFFFFFFFFu);
    EXPECT_FALSE(text->GetWordWrap());
}

TEST_F(TextTest, ChangingTheFontLaysTheTextOutAgain)
{
    auto text = Make(L"ab\nc");
    text->SetFont(ui.Font("orv/font/big_numbers"));  // 40 pixels, advance 20
    // The widest line "ab" is 2 * 20 = 40 wide, and two lines are 2 * 40 = 80 high.
    EXPECT_EQ(text->GetSize().x, 40);
    EXPECT_EQ(text->GetSize().y, 80);
}

TEST_F(TextTest, AlignmentPlacesTheBlockAndEachLineRoundingDown)
{
    auto text = Make(L"a\nbc", 4);
    text->SetSize(100, 61);
    text->SetColor(0xFF00FF00);
    // top = floor((61 - 28) / 2) = 16; lefts floor(93 / 2) = 46 and floor(86 / 2) = 43.
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"47,17", 0xFF000000}, {"44,31", 0xFF000000}, {"51,31", 0xFF000000},
        {"46,16", 0xFF00FF00}, {"43,30", 0xFF00FF00}, {"50,30", 0xFF00FF00},
    };
    // The black shadow pass comes first, each quad one pixel right of and below its coloured twin
    // that follows, as 47,17 against 46,16 shows.
    EXPECT_EQ(Paint(*text), expected);

    text->SetAlignment(8);  // bottom right
    // "bc" is 14 wide, so its line starts at 100 - 14 = 86 and "c" at 93. The block starts at 61 -
    // 28 = 33, which puts the second line at 47.
    EXPECT_EQ(Paint(*text).back().first, "93,47");
}

TEST_F(TextTest, WithoutShadowOnlyOnePassIsDrawn)
{
    auto text = Make(L"ab");
    text->SetShadow(false);
    const std::vector<std::pair<std::string, uint32_t>> expected = {{"0,0", 0xFFFFFFFF},
                                                                    {"7,0", 0xFFFFFFFF}};
    EXPECT_EQ(Paint(*text), expected);
}

TEST_F(TextTest, WordWrapBreaksBetweenWordsToFitTheWidth)
{
    auto text = Make(L"one two three\nfour");
    EXPECT_EQ(text->GetLines().size(), 2u);
    text->SetWordWrap(true);  // the width it has: nothing needs breaking
    EXPECT_EQ(text->GetLines().size(), 2u);
    // Wrapping at the current width keeps it: "one two three" is 13 * 7 = 91.
    EXPECT_EQ(text->GetSize().x, 91);

    text->SetSize(60, 14);  // "one two" is 49 wide, "one two three" 91
    // At 60 the text breaks into "one two", "three" and "four". The window keeps the width it was
    // given and grows to 3 * 14 = 42.
    ASSERT_EQ(text->GetLines().size(), 3u);
    EXPECT_EQ(text->GetLines()[0].width, 49);
    EXPECT_EQ(text->GetSize().x, 60);
    EXPECT_EQ(text->GetSize().y, 42);

    text->SetSize(20, 42);  // words wider than the window keep a line of their own
    // Each word gets its own line, and "three", 35 wide, overhangs the 20.
    EXPECT_EQ(text->GetLines().size(), 4u);
    EXPECT_EQ(text->GetSize().x, 20);

    text->SetWordWrap(false);
    EXPECT_EQ(text->GetLines().size(), 2u);
    // Turning wrap off lays the text out at its natural size again and drops the width set above.
    EXPECT_EQ(text->GetSize().x, 91);
}

}  // namespace
