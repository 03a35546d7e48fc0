#include "ui/Console.h"

#include "tests/support/Contrast.h"
#include "tests/support/DrawnText.h"
#include "tests/support/FixedGlyphRender.h"
#include "tests/support/UiTestContext.h"
#include "ui/Colors.h"
#include "ui/ConsoleBuffer.h"
#include "ui/ConsoleHistory.h"
#include "ui/KeyCodes.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

using UI::Console;
using UI::Handle;

// A 300 x 76 console: the 14-pixel edit line and its top border of 6 leave a view of 56
// pixels, four lines. Line n of the buffer is written in palette colour n.
class ConsoleTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = UI::Container::Create({&ui.Context()});
        root->SetSize(400, 300);
        console = Console::Create({&ui.Context()}, &buffer, 0, 0, 300, 76);
        root->AddChild(console);
        wm.SetRoot(root.Get());
        std::vector<uint32_t> palette;
        for (uint32_t i = 0; i < 20; ++i) palette.push_back(0xFF000000 + i);
        console->SetPalette(palette.data(), palette.size());
        console->SetHistory(&history);
        console->InputHook = [this](const std::wstring& line) { commands.push_back(line); };
        wm.SetFocus(console.Get());
    }
    void AddLines(uint32_t from, uint32_t to)
    {
        for (uint32_t i = from; i <= to; ++i) buffer.AddText(i, L"line " + std::to_wstring(i));
    }
    // Frames enough for the view to arrive.
    void Frames()
    {
        for (int i = 0; i < 10; ++i) wm.Tick(0.05f);
    }
    // Which buffer line shows at which y: palette colour n marks line n. Only lines that
    // start inside the 56-pixel view count (a following view may lag a fraction of a line).
    std::map<uint32_t, float> DrawnLines()
    {
        ui.Paint(*console);
        std::map<uint32_t, float> out;
        for (const auto& q : ui.render.quads)
            if ((q.color & 0xFFFFFF00) == 0xFF000000 && q.rect.y >= 0 && q.rect.y < 56)
                out.emplace(q.color & 0xFF, q.rect.y);
        return out;
    }
    bool Key(int code, int modifiers = 0) { return wm.OnKey(code, modifiers, UI::kKeyEventDown); }
    void Type(const std::wstring& text)
    {
        for (wchar_t c : text) wm.OnKey(int(c), 0, UI::kKeyEventChar);
    }
    UI::Edit& Edit() { return *console->GetEdit(); }
    UI::ScrollBarVertical& Bar() { return *console->GetScrollBar(); }

    UI::ConsoleBuffer buffer{100, 1000};
    UI::ConsoleHistoryDefault history{50};
    test::UiTestContext ui;
    UI::WindowManager& wm = ui.Context().GetWindowManager();
    Handle<UI::Container> root;
    Handle<Console> console;
    std::vector<std::wstring> commands;
};

TEST_F(ConsoleTest, TheLayoutLeavesTheViewAboveTheEdit)
{
    EXPECT_EQ(Edit().GetPosition().y, 62);
    EXPECT_EQ(Edit().GetSize().x, 300);
    EXPECT_EQ(Bar().Container::GetPosition().x, 295);
    EXPECT_EQ(Bar().GetSize().y, 56);
    EXPECT_EQ(Bar().GetPageSize(), 4);
    EXPECT_EQ(Bar().GetStep(), 1);
    EXPECT_EQ(console->GetInputHeight(), 20);
    EXPECT_EQ(Edit().GetBackgroundColor(), Console::kEditTint);
    EXPECT_EQ(wm.GetFocus(), &Edit());  // the console passes its focus on

    console->SetInputVisible(false);
    EXPECT_EQ(console->GetInputHeight(), 0);
    EXPECT_EQ(Bar().GetSize().y, 76);
    EXPECT_FLOAT_EQ(Bar().GetPageSize(), 76.0f / 14);
}

TEST_F(ConsoleTest, AFontChangeAloneLaysTheConsoleOutForTheNewLineHeight)
{
    console->SetFont(ui.Font("orv/font/big_numbers"));  // 40 pixels a line
    EXPECT_EQ(Edit().GetSize().y, 40);
    EXPECT_EQ(Edit().GetPosition().y + Edit().GetSize().y, 76);  // ends with the console
    EXPECT_EQ(Bar().GetSize().y, 76 - 40 - 6);
    EXPECT_FLOAT_EQ(Bar().GetPageSize(), 30.0f / 40);
}

TEST_F(ConsoleTest, FollowingArrivesAtTheEndAndStopsAnimating)
{
    const size_t subscribers = wm.GetTickCount();
    for (const int fps : {30, 60}) {
        AddLines(buffer.LineCount(), buffer.LineCount() + 40);
        for (int frame = 0; frame < 2 * fps; ++frame) wm.Tick(1.0f / float(fps));
        EXPECT_TRUE(console->IsFollowing()) << fps << " fps";
        EXPECT_EQ(Bar().GetPosition(), Bar().GetContentSize() - Bar().GetPageSize())
            << fps << " fps";
        EXPECT_EQ(wm.GetTickCount(), subscribers) << fps << " fps: the bar still ticks";
    }
}

TEST_F(ConsoleTest, FollowingShowsTheNewestLinesAndPageUpTheOnesBefore)
{
    AddLines(1, 9);  // with the empty first line, ten lines
    Frames();
    EXPECT_TRUE(console->IsFollowing());
    EXPECT_EQ(DrawnLines(), (std::map<uint32_t, float>{{6, 0}, {7, 14}, {8, 28}, {9, 42}}));

    EXPECT_TRUE(Key(UI::kKeyPageUp));
    Frames();
    EXPECT_EQ(DrawnLines(), (std::map<uint32_t, float>{{2, 0}, {3, 14}, {4, 28}, {5, 42}}));
    EXPECT_FALSE(console->IsFollowing());
    AddLines(10, 10);  // not followed any more
    Frames();
    EXPECT_EQ(DrawnLines().begin()->first, 2u);

    EXPECT_TRUE(Key(UI::kKeyEnd, UI::kModifierControl));
    Frames();
    EXPECT_TRUE(console->IsFollowing());
    EXPECT_EQ(DrawnLines().rbegin()->first, 10u);
    AddLines(11, 12);
    Frames();
    EXPECT_EQ(DrawnLines().rbegin()->first, 12u);
    EXPECT_EQ(DrawnLines().rbegin()->second, 42);
}

TEST_F(ConsoleTest, AutoShowsWhileFollowingALongBuffer)
{
    auto autoGlyphs = [this] {
        DrawnLines();
        size_t n = 0;
        for (const test::DrawnText& text : test::DrawnTexts(ui))
            if (text.text == Console::kFollowLabel) n += text.text.size();
        return n;
    };
    Frames();
    EXPECT_EQ(autoGlyphs(), 0u);  // one line: nothing to scroll
    AddLines(1, 2);
    Frames();
    EXPECT_EQ(autoGlyphs(), 4u);
    AddLines(3, 5);  // more than the view holds
    Frames();
    Key(UI::kKeyHome, UI::kModifierControl);
    Frames();
    EXPECT_FALSE(console->IsFollowing());
    EXPECT_EQ(Bar().GetPosition(), 3);  // the first line at the top
    EXPECT_EQ(autoGlyphs(), 0u);
}

// The label reads on the console's fill, however it is tinted and whatever shows through a
// translucent tint: the program's console lets the screen behind it show a little.
TEST_F(ConsoleTest, AutoReadsOnTheFillWhateverLiesBehind)
{
    AddLines(1, 2);
    Frames();
    const uint32_t tints[] = {UI::Window::kUntinted, 0xEFFFFFFF, 0xFF7F7F7F};
    for (const uint32_t tint : tints) {
        console->SetBackgroundColor(tint);
        DrawnLines();
        const std::vector<test::DrawnText> texts = test::DrawnTexts(ui);
        const auto label = std::find_if(texts.begin(), texts.end(), [](const test::DrawnText& t) {
            return t.text == Console::kFollowLabel;
        });
        ASSERT_NE(label, texts.end()) << std::hex << tint;
        for (const uint32_t behind : {UI::kBlack, UI::kWhite}) {
            const uint32_t fill =
                test::BlendOver(test::Tinted(test::CentreTexel(ui, "ui/console"), tint), behind);
            const uint32_t drawn = test::BlendOver(label->color, fill);
            EXPECT_GE(test::ContrastRatio(drawn, fill), UI::kTextContrast)
                << std::hex << "tint " << tint << " over " << behind << ": " << drawn << " on "
                << fill;
        }
    }
}

// Lines as long as the view is wide and longer end before the "auto" label, with room to spare:
// none is drawn under it, whether the view rests on the newest line or glides to it.
TEST_F(ConsoleTest, LongLinesStopBeforeTheAutoLabel)
{
    const auto intersect = [](const UI::Rect& a, const UI::Rect& b) {
        const float l = std::max(a.x, b.x), t = std::max(a.y, b.y);
        const float r = std::min(a.x + a.width, b.x + b.width);
        const float d = std::min(a.y + a.height, b.y + b.height);
        return UI::Rect{l, t, std::max(r - l, 0.0f), std::max(d - t, 0.0f)};
    };
    struct Case {
        const char* name;
        size_t length;
        int frames;  // after the lines came: 0 mid-glide, 10 at rest
    };
    const Case cases[] = {{"95 characters, at rest", 95, 10},
                          {"95 characters, gliding", 95, 1},
                          {"into the label's room", 38, 10}};
    uint32_t next = 1;
    for (const Case& c : cases) {
        for (int k = 0; k < 12; ++k, ++next)
            buffer.AddText(next % 20, std::wstring(c.length, L'W'));
        for (int i = 0; i < c.frames; ++i) wm.Tick(0.02f);
        ASSERT_TRUE(console->IsFollowing()) << c.name;
        DrawnLines();
        const std::vector<test::DrawnText> texts = test::DrawnTexts(ui);
        const auto found = std::find_if(texts.begin(), texts.end(), [](const test::DrawnText& t) {
            return t.text == Console::kFollowLabel;
        });
        ASSERT_NE(found, texts.end()) << c.name;
        // The label's line, and the room left of it: half the 14-pixel line height.
        const UI::Rect label{found->x - 7, found->y, 7 + 4 * 7, 14};
        int under = 0;
        for (const auto& q : ui.render.quads) {
            if ((q.color & 0xFFFFFF00) != 0xFF000000 || q.rect.width <= 0) continue;
            const UI::Rect shown = q.clip ? intersect(q.rect, *q.clip) : q.rect;
            const UI::Rect over = intersect(shown, label);
            if (over.width > 0 && over.height > 0 && under++ < 3)
                ADD_FAILURE() << c.name << ": a glyph of line " << (q.color & 0xFF) << " at "
                              << q.rect.x << "," << q.rect.y << " under the label at " << label.x
                              << "," << label.y;
        }
        EXPECT_EQ(under, 0) << c.name;
    }
}

// A buffer line wider than the view is shown wrapped to it, short of the label's room: every
// character printed is drawn, in order, where the view shows it whole, and the bar counts the
// display lines. Wide glyphs (a full-width W, twice as wide as '|'), as the program's fonts have.
TEST_F(ConsoleTest, LinesWiderThanTheViewWrapSoThatEveryCharacterShows)
{
    test::FixedGlyphRender& glyphs = *ui.Rasteriser("ui/font/main");
    UI::GlyphMetrics wide;
    glyphs.GetGlyphMetrics(L'\uFF37', wide);
    wide.width = 13;
    wide.advanceX = 14;
    wide.byteCount = size_t(wide.width) * size_t(wide.height);
    glyphs.overrides[L'\uFF37'] = wide;  // not among the glyphs a font loads at once
    std::wstring printed;
    for (int i = 0; i < 12; ++i)
        printed += std::wstring(9, L'\uFF37') + L'|';  // rows of 100 and 20 characters
    buffer.AddText(5, printed);

    // The text drawn in the view, top to bottom.
    const auto Drawn = [this] {
        ui.Paint(*console);
        std::vector<test::DrawnText> texts;
        for (test::DrawnText& t : test::DrawnTexts(ui))
            if (t.color == 0xFF000005 && t.y >= 0 && t.y < Bar().GetSize().y) texts.push_back(t);
        std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) {
            return std::make_pair(a.y, a.x) < std::make_pair(b.y, b.x);
        });
        std::wstring drawn;
        for (const test::DrawnText& t : texts) drawn += t.text;
        return drawn;
    };
    struct Case {
        const char* name;
        float width;
        uint32_t displayLines;  // with the empty first line
    };
    // The label's room is 4 x 7 + 7 pixels, the bar's 5: a 300-pixel view wraps at 260.
    const Case cases[] = {{"300 pixels", 300, 1 + 6 + 2},
                          {"1800 pixels: one line each", 1800, 1 + 1 + 1},
                          {"60 pixels: one glyph a line", 60, 1 + 100 + 20}};
    for (const Case& c : cases) {
        console->SetSize(c.width, 20 + 14 * 130);  // a view of 130 lines
        Frames();
        const float lineEnd = Bar().Container::GetPosition().x - 4 * 7 - 7;
        EXPECT_EQ(Bar().GetContentSize(), Bar().GetPageSize() + float(c.displayLines) - 1)
            << c.name;
        EXPECT_EQ(Drawn(), printed) << c.name;
        int hidden = 0;
        for (const auto& q : ui.render.quads) {
            if (q.color != 0xFF000005 || q.rect.width <= 0) continue;
            const bool whole = q.rect.x >= 0 &&
                               q.rect.x + q.rect.width <= std::max(lineEnd, 13.0f) &&
                               q.rect.y >= 0 && q.rect.y + q.rect.height <= 14 * 130;
            if (!whole && hidden++ < 3)
                ADD_FAILURE() << c.name << ": a glyph at " << q.rect.x << "," << q.rect.y
                              << " past the room that ends at " << lineEnd;
        }
        EXPECT_EQ(hidden, 0) << c.name;
    }

    // Four display lines in view: following shows the last four (the end of the first row, the
    // second row's two), a page up the four before them (the rest of the first row).
    console->SetSize(300, 76);
    for (int i = 0; i < 200 && Bar().GetPosition() != Bar().GetContentSize() - 4; ++i)
        wm.Tick(0.05f);  // the view glides down from where the narrow one was
    const std::wstring last = Drawn();
    EXPECT_TRUE(Key(UI::kKeyPageUp));
    Frames();
    EXPECT_EQ(Drawn() + last, printed);
    EXPECT_EQ(last.substr(last.size() - 20), printed.substr(100));
}

// A resize while the view is scrolled up keeps the buffer row read at the top of the view there,
// from the character that began the top display line, and leaves following off; a following view
// stays on the newest line. Rows of 60 characters wrap to 2 display lines at 300 pixels (36
// characters a line), 3 at 200, 1 at 600; the view holds 4 lines at a height of 76.
TEST_F(ConsoleTest, AResizeKeepsTheRowAtTheTopOrTheEnd)
{
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < 64; ++i) palette.push_back(0xFF000000 + i);
    console->SetPalette(palette.data(), palette.size());
    const std::wstring row = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234567";
    for (uint32_t i = 1; i <= 40; ++i) buffer.AddText(i, row);
    // The texts drawn in the view: colour index, top and text.
    const auto drawn = [this] {
        ui.Paint(*console);
        std::vector<test::DrawnText> texts;
        for (test::DrawnText& t : test::DrawnTexts(ui))
            if ((t.color & 0xFFFFFF00) == 0xFF000000 && t.y >= 0 && t.y < Bar().GetSize().y)
                texts.push_back(t);
        std::sort(texts.begin(), texts.end(),
                  [](const auto& a, const auto& b) { return a.y < b.y; });
        return texts;
    };
    struct Case {
        const char* name;
        float width, height;
        bool follow;
        bool fits;  // every row shows: the row read stays in view, below the first
    };
    const Case cases[] = {
        {"narrower", 200, 76, false, false},
        {"wider", 450, 76, false, false},
        {"much wider: a line a row", 600, 76, false, false},
        {"taller", 300, 90, false, false},
        {"shorter", 300, 62, false, false},
        {"much wider and taller: every row fits", 600, 20 + 14 * 60, false, true},
        {"following, narrower", 200, 76, true, false},
        {"following, much wider", 600, 76, true, false},
    };
    for (const Case& c : cases) {
        console->SetSize(300, 76);
        Key(UI::kKeyEnd, UI::kModifierControl);
        Frames();
        if (!c.follow)
            for (int i = 0; i < 21; ++i) Key(UI::kKeyUp, UI::kModifierControl);
        Frames();
        // Scrolled up: the second display line of row 28 at the top, from its 37th character.
        const wchar_t read = row[36];
        const std::vector<test::DrawnText> before = drawn();
        ASSERT_FALSE(before.empty()) << c.name;
        if (!c.follow) {
            ASSERT_EQ(before.front().color, 0xFF000000 + 28) << c.name;
            ASSERT_EQ(before.front().y, 0) << c.name;
            ASSERT_EQ(before.front().text[0], read) << c.name;
        }

        console->SetSize(c.width, c.height);
        Frames();
        EXPECT_EQ(console->IsFollowing(), c.follow) << c.name;
        const std::vector<test::DrawnText> after = drawn();
        ASSERT_FALSE(after.empty()) << c.name;
        if (c.follow) {
            EXPECT_EQ(after.back().color, 0xFF000000 + 40) << c.name;
            EXPECT_EQ(after.back().y, Bar().GetSize().y - 14) << c.name;
            EXPECT_EQ(after.back().text.back(), row.back()) << c.name;
        } else if (c.fits) {
            EXPECT_EQ(after.front().color, 0xFF000000 + 1) << c.name;
            EXPECT_EQ(after.back().color, 0xFF000000 + 40) << c.name;
        } else {
            EXPECT_EQ(after.front().color, 0xFF000000 + 28) << c.name;
            EXPECT_EQ(after.front().y, 0) << c.name;
            EXPECT_NE(after.front().text.find(read), std::wstring::npos)
                << c.name << ": the top line reads "
                << std::string(after.front().text.begin(), after.front().text.end());
        }
    }
}

// The first lines show at the top of the view, not the empty first line alone at its bottom; the
// keys and the wheel that scroll up stop there.
TEST_F(ConsoleTest, HomeShowsTheFirstLinesAtTheTop)
{
    AddLines(1, 30);
    Frames();
    const std::map<uint32_t, float> first{{1, 14}, {2, 28}, {3, 42}};  // line 0 is empty
    EXPECT_TRUE(Key(UI::kKeyHome, UI::kModifierControl));
    Frames();
    EXPECT_FALSE(console->IsFollowing());
    EXPECT_EQ(DrawnLines(), first);
    struct Step {
        const char* name;
        int key, modifiers, wheel;
    };
    const Step steps[] = {{"Page Up", UI::kKeyPageUp, 0, 0},
                          {"Ctrl+Up", UI::kKeyUp, UI::kModifierControl, 0},
                          {"the wheel", 0, 0, 1}};
    for (const Step& s : steps) {
        if (s.wheel)
            wm.OnMouse(UI::kMouseWheel, 100, 20, s.wheel);
        else
            Key(s.key, s.modifiers);
        Frames();
        EXPECT_EQ(DrawnLines(), first) << s.name;
    }
    Key(UI::kKeyPageDown);
    Frames();
    EXPECT_EQ(DrawnLines().begin()->first, 4u);
}

// A full buffer of lines wider than the view costs a change of width no text laid out again,
// only what the view draws, and costs a hidden console nothing; shown again, it wraps to the
// width it has. The rasteriser counts the pairs of characters the font lays out.
TEST_F(ConsoleTest, AChangeOfWidthLaysOutOnlyWhatTheViewDraws)
{
    for (int i = 0; i < 1000; ++i) buffer.AddText(1, std::wstring(100, L'W'));
    Frames();
    ui.Paint(*console);
    const long& pairs = ui.Rasteriser("ui/font/main")->kerningCalls;
    // The view's four lines of at most 36 characters, and the "auto" label, laid out a few times.
    const long drawn = 2 * (4 * 36 + 3 * 4);
    struct Case {
        const char* name;
        bool shown;
        long most;
    };
    const Case cases[] = {{"shown", true, drawn}, {"hidden", false, 0}};
    for (const Case& c : cases) {
        console->SetVisible(c.shown);
        for (const float width : {250.0f, 320.0f, 200.0f, 300.0f}) {
            const long before = pairs;
            console->SetSize(width, 76);
            wm.Tick(0.02f);
            if (c.shown) ui.Paint(*console);
            EXPECT_LE(pairs - before, c.most) << c.name << ", " << width << " pixels";
        }
    }
    console->SetVisible(true);
    console->SetSize(200, 76);
    Frames();
    ui.Paint(*console);
    const int perLine = int(Bar().GetOuterPosition().x - 4 * 7 - 7) / 7;
    const int pieces = (100 + perLine - 1) / perLine;
    EXPECT_EQ(Bar().GetContentSize(), Bar().GetPageSize() + float(1000 * pieces) - 1);
}

TEST_F(ConsoleTest, TheWheelAndCtrlArrowsScroll)
{
    AddLines(1, 30);
    Frames();
    const float end = Bar().GetTarget();
    EXPECT_EQ(end, 30);
    wm.OnMouse(UI::kMouseWheel, 100, 20, 1);
    EXPECT_EQ(Bar().GetTarget(), end - 3);
    wm.OnMouse(UI::kMouseWheel, 100, 20, -1);
    EXPECT_EQ(Bar().GetTarget(), end);
    Key(UI::kKeyUp, UI::kModifierControl);
    Key(UI::kKeyUp, UI::kModifierControl);
    EXPECT_EQ(Bar().GetTarget(), end - 2);
    Key(UI::kKeyDown, UI::kModifierControl);
    EXPECT_EQ(Bar().GetTarget(), end - 1);
    Key(UI::kKeyPageDown);
    EXPECT_EQ(Bar().GetTarget(), end);
}

TEST_F(ConsoleTest, EnterEchoesTheCommandAndHandsItOn)
{
    EXPECT_TRUE(Key(UI::kKeyEnter));  // an empty line: only ">"
    EXPECT_TRUE(commands.empty());
    ASSERT_EQ(buffer.LineCount(), 2u);
    EXPECT_EQ(std::wstring(buffer.LineText(1)), L">");

    Type(L"print(1)");
    EXPECT_TRUE(Key(UI::kKeyEnter));
    EXPECT_EQ(commands, std::vector<std::wstring>{L"print(1)"});
    EXPECT_EQ(std::wstring(buffer.LineText(2)), L"> print(1)");
    EXPECT_EQ(buffer.LineColorIndex(2), 0u);
    EXPECT_EQ(Edit().GetText(), L"");

    console->SetEcho(false);
    Type(L"x");
    Key(UI::kKeyEnter);
    EXPECT_EQ(buffer.LineCount(), 3u);
    EXPECT_EQ(commands.size(), 2u);
}

TEST_F(ConsoleTest, TheHistoryKeepsEachCommandOnceInARowAndIsWalkedWithUpAndDown)
{
    for (const wchar_t* command : {L"a", L"b", L"b"}) {
        Type(command);
        Key(UI::kKeyEnter);
    }
    ASSERT_EQ(history.GetCount(), 2);
    const struct Step {
        int key;
        const wchar_t* edit;
    } steps[] = {
        {UI::kKeyUp, L"b"},   {UI::kKeyUp, L"a"},  {UI::kKeyUp, L"a"},  // stays at the oldest
        {UI::kKeyDown, L"b"}, {UI::kKeyDown, L""}, {UI::kKeyDown, L""}, {UI::kKeyUp, L"b"},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(Key(s.key));
        EXPECT_EQ(Edit().GetText(), s.edit);
    }
}

TEST_F(ConsoleTest, EscapeEmptiesTheLineOrPassesOn)
{
    EXPECT_FALSE(Key(UI::kKeyEscape));
    Type(L"abc");
    EXPECT_TRUE(Key(UI::kKeyEscape));
    EXPECT_EQ(Edit().GetText(), L"");
}

TEST_F(ConsoleTest, ATypedBackquoteNeverStays)
{
    Type(L"ab`");
    EXPECT_EQ(Edit().GetText(), L"ab");
    Edit().SetSelection(1, 1);
    Type(L"`");
    EXPECT_EQ(Edit().GetText(), L"ab");
    EXPECT_EQ(Edit().GetCaret(), 1);
}

TEST_F(ConsoleTest, TabAsksTheCompletionHook)
{
    std::vector<std::string> asked;
    bool answer = true;
    console->CompletionHook = [&](const std::wstring& line, int& cursor, std::wstring& result) {
        asked.push_back(std::string(line.begin(), line.end()) + "@" + std::to_string(cursor));
        result = line + L"tion()";
        cursor = 3;
        return answer;
    };
    Type(L"func");
    EXPECT_TRUE(Key(UI::kKeyTab));
    EXPECT_EQ(Edit().GetText(), L"function()");
    EXPECT_EQ(Edit().GetCaret(), 3);
    EXPECT_EQ(Edit().GetSelectionLength(), 0);
    answer = false;
    EXPECT_TRUE(Key(UI::kKeyTab));
    EXPECT_EQ(Edit().GetText(), L"function()");
    EXPECT_EQ(asked, (std::vector<std::string>{"func@4", "function()@3"}));
    console->CompletionHook = nullptr;
    EXPECT_TRUE(Key(UI::kKeyTab));
}

TEST_F(ConsoleTest, ALineOutsideThePaletteIsWhite)
{
    buffer.AddText(25, L"x");
    Frames();
    ui.Paint(*console);
    size_t white = 0;
    for (const auto& q : ui.render.quads)
        if (q.color == Console::kDefaultLineColor && q.rect.width == 6) ++white;
    EXPECT_EQ(white, 1u);
}

TEST_F(ConsoleTest, APressAnywhereFocusesTheEdit)
{
    wm.SetFocus(nullptr);
    EXPECT_TRUE(wm.OnMouse(UI::kMouseLeftDown, 100, 20, 0));
    wm.OnMouse(UI::kMouseLeftUp, 100, 20, 0);
    EXPECT_EQ(wm.GetFocus(), &Edit());
    EXPECT_TRUE(wm.OnMouse(UI::kMouseMove, 100, 20, 0));
}

TEST_F(ConsoleTest, AnInputHookMayDestroyTheConsole)
{
    console->InputHook = [this](const std::wstring&) {
        console->RemoveFromParent();
        console.Reset();
    };
    Type(L"quit");
    EXPECT_TRUE(Key(UI::kKeyEnter));
    EXPECT_FALSE(console);
    wm.Tick(0.1f);
}

}  // namespace
