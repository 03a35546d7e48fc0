/*
 * Drives a UI::Edit directly through OnKeyDown and OnChar, and through the window manager's mouse
 * and tick events. The results are read from its text, its anchor and caret, the fake system
 * clipboard, a count of OnChange calls and the quads painted by the recording renderer. Set
 * replaces the text and selection and then zeroes the count, so each case sees only the changes
 * its own step causes. An anchor or caret of -1 means "the end" and follows the text's length.
 * SpriteQuads and GlyphColors each repaint the edit before they filter the quads.
 */
#include "ui/Edit.h"

#include "tests/support/Contrast.h"
#include "tests/support/DrawnText.h"
#include "tests/support/UiTestContext.h"
#include "ui/ColorTable.h"
#include "ui/KeyCodes.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace {

using UI::Edit;
using UI::Handle;

// An edit whose client area is (10, 10) to (110, 24) in a 400 x 300 root; with the 14-pixel
// test font every character is 7 wide, so boundary i lies at x = 7 i.
class EditTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = UI::Container::Create({&ui.Context()});
        root->SetSize(400, 300);
        edit = Edit::Create({&ui.Context()}, 10, 10, 100);
        root->AddChild(edit);
        wm.SetRoot(root.Get());
        // Every OnChange call is counted, including those from SetText and from pasting.
        edit->OnChange = [this] { ++changes; };
    }
    void Set(const std::wstring& text, int anchor, int caret)
    {
        edit->SetText(text);
        edit->SetSelection(anchor, caret);
        // SetText may fire OnChange itself, so the count is cleared only after the selection is
        // set.
        changes = 0;
    }
    // x is measured from the edit's left edge at 10; y = 15 falls inside the one line that runs
    // from 10 to 24.
    void Mouse(int type, float x) { wm.OnMouse(type, 10 + x, 15, 0); }
    const std::vector<test::RecordingRender::Quad>& Paint() { return ui.Paint(*edit); }
    // The quads of one sprite, as "x,y wxh colour".
    std::vector<std::string> SpriteQuads(const char* name)
    {
        const UI::SpriteEntry& entry = ui.Atlas().GetSprite(ui.Atlas().Find(name));
        const uint32_t slot = uint32_t(ui.Atlas().GetSheet(entry.sheet).textureId);
        std::vector<std::string> out;
        for (const auto& q : Paint()) {
            // Only frame 0's rect on the sprite's own sheet texture is kept; the nine-patch pieces
            // of the same sprite are skipped.
            if (q.slot != slot || q.index != entry.firstRect) continue;
            char line[80];
            std::snprintf(line, sizeof line, "%g,%g %gx%g %08X", q.rect.x, q.rect.y, q.rect.width,
                          q.rect.height, q.color);
            out.push_back(line);
        }
        return out;
    }
    // The colour of each glyph drawn, in order.
    std::vector<uint32_t> GlyphColors()
    {
        // Glyphs are recognised by the main font's texture.
        const uint32_t fontSlot = ui.Font("ui/font/main")->GetTexture();
        std::vector<uint32_t> out;
        for (const auto& q : Paint())
            if (q.slot == fontSlot) out.push_back(q.color);
        return out;
    }

    test::UiTestContext ui;
    UI::WindowManager& wm = ui.Context().GetWindowManager();
    Handle<UI::Container> root;
    Handle<Edit> edit;
    int changes = 0;
};

TEST_F(EditTest, ANewEditIsOneLineHighAndEmpty)
{
    EXPECT_EQ(edit->GetSize().x, 100);
    // The height is the main font's 14-pixel line height, not a border-added size.
    EXPECT_EQ(edit->GetSize().y, 14);
    EXPECT_EQ(edit->GetBorderLeft(), 6);
    EXPECT_EQ(edit->GetBorderBottom(), 6);
    EXPECT_EQ(edit->GetTextLength(), 0);
    EXPECT_EQ(edit->GetAnchor(), 0);
    EXPECT_EQ(edit->GetCaret(), 0);
    EXPECT_EQ(edit->GetCursor(0, 0), Edit::kTextCursor);
    // An edit without focus registers no tick, so the caret does not blink yet.
    EXPECT_EQ(wm.GetTickCount(), 0u);
}

TEST_F(EditTest, KeysFollowTheKeyTable)
{
    constexpr int kShift = UI::kModifierShift, kCtrl = UI::kModifierControl,
                  kAlt = UI::kModifierAlt;
    const struct Case {
        const char* name;
        int anchor, caret, key, modifiers;
        bool handled;
        const wchar_t* text;  // after the key; the text before is "hello"
        int newAnchor, newCaret;
        const wchar_t* clipboard;  // after the key; "XY" before
        // Counts OnChange calls; the cases for backspace at the start and delete at the end expect
        // one call even though the text stays the same.
        int changes;
    } cases[] = {
        {"backspace", 3, 3, UI::kKeyBackspace, 0, true, L"helo", 2, 2, L"XY", 1},
        {"backspace, selection", 1, 3, UI::kKeyBackspace, 0, true, L"hlo", 1, 1, L"XY", 1},
        {"backspace at the start", 0, 0, UI::kKeyBackspace, 0, true, L"hello", 0, 0, L"XY", 1},
        {"backspace ignores modifiers", 3, 3, UI::kKeyBackspace, kCtrl | kAlt, true, L"helo", 2, 2,
         L"XY", 1},
        {"space waits for its character", 1, 1, UI::kKeySpace, 0, true, L"hello", 1, 1, L"XY", 0},
        {"end", 1, 1, UI::kKeyEnd, 0, true, L"hello", 5, 5, L"XY", 0},
        {"shift end", 1, 1, UI::kKeyEnd, kShift, true, L"hello", 1, 5, L"XY", 0},
        {"ctrl end passes on", 1, 1, UI::kKeyEnd, kCtrl, false, L"hello", 1, 1, L"XY", 0},
        {"home", 3, 3, UI::kKeyHome, 0, true, L"hello", 0, 0, L"XY", 0},
        {"shift home", 3, 3, UI::kKeyHome, kShift, true, L"hello", 3, 0, L"XY", 0},
        {"alt home passes on", 3, 3, UI::kKeyHome, kAlt, false, L"hello", 3, 3, L"XY", 0},
        {"left", 2, 2, UI::kKeyLeft, 0, true, L"hello", 1, 1, L"XY", 0},
        {"left at the start", 0, 0, UI::kKeyLeft, 0, true, L"hello", 0, 0, L"XY", 0},
        {"shift left", 2, 2, UI::kKeyLeft, kShift, true, L"hello", 2, 1, L"XY", 0},
        {"left collapses to the start", 1, 4, UI::kKeyLeft, 0, true, L"hello", 1, 1, L"XY", 0},
        {"ctrl left acts as left", 4, 1, UI::kKeyLeft, kCtrl, true, L"hello", 1, 1, L"XY", 0},
        {"right", 2, 2, UI::kKeyRight, 0, true, L"hello", 3, 3, L"XY", 0},
        {"right at the end", 5, 5, UI::kKeyRight, 0, true, L"hello", 5, 5, L"XY", 0},
        {"shift right", 2, 2, UI::kKeyRight, kShift, true, L"hello", 2, 3, L"XY", 0},
        {"right collapses to the end", 1, 4, UI::kKeyRight, 0, true, L"hello", 4, 4, L"XY", 0},
        {"shift insert pastes", 1, 3, UI::kKeyInsert, kShift, true, L"hXYlo", 3, 3, L"XY", 1},
        {"ctrl insert copies", 1, 3, UI::kKeyInsert, kCtrl, true, L"hello", 1, 3, L"el", 0},
        {"insert passes on", 1, 1, UI::kKeyInsert, 0, false, L"hello", 1, 1, L"XY", 0},
        {"shift delete cuts", 1, 3, UI::kKeyDelete, kShift, true, L"hlo", 1, 1, L"el", 1},
        {"shift delete, no selection", 3, 3, UI::kKeyDelete, kShift, true, L"helo", 2, 2, L"XY", 1},
        {"delete, selection", 1, 3, UI::kKeyDelete, 0, true, L"hlo", 1, 1, L"XY", 1},
        {"delete", 1, 1, UI::kKeyDelete, 0, true, L"hllo", 1, 1, L"XY", 1},
        {"delete at the end", -1, -1, UI::kKeyDelete, 0, true, L"hello", 5, 5, L"XY", 1},
        {"ctrl shift delete", 1, 1, UI::kKeyDelete, kCtrl | kShift, true, L"hllo", 1, 1, L"XY", 1},
        {"ctrl a", 2, 2, UI::kKeyA, kCtrl, true, L"hello", 0, 5, L"XY", 0},
        {"a passes on", 2, 2, UI::kKeyA, 0, false, L"hello", 2, 2, L"XY", 0},
        {"ctrl c", 0, 2, UI::kKeyA + 2, kCtrl, true, L"hello", 0, 2, L"he", 0},
        {"ctrl c, no selection", 2, 2, UI::kKeyA + 2, kCtrl, true, L"hello", 2, 2, L"", 0},
        {"ctrl v", 5, 5, UI::kKeyA + 21, kCtrl, true, L"helloXY", 7, 7, L"XY", 1},
        {"ctrl shift v passes on", 5, 5, UI::kKeyA + 21, kCtrl | kShift, false, L"hello", 5, 5,
         L"XY", 0},
        {"ctrl x", 3, 1, UI::kKeyA + 23, kCtrl, true, L"hlo", 1, 1, L"el", 1},
        {"ctrl x, no selection", 3, 3, UI::kKeyA + 23, kCtrl, false, L"hello", 3, 3, L"XY", 0},
        {"enter passes on", 1, 1, UI::kKeyEnter, 0, false, L"hello", 1, 1, L"XY", 0},
        {"escape passes on", 1, 1, UI::kKeyEscape, 0, false, L"hello", 1, 1, L"XY", 0},
        {"tab passes on", 1, 1, UI::kKeyTab, 0, false, L"hello", 1, 1, L"XY", 0},
    };
    for (const Case& c : cases) {
        Set(L"hello", c.anchor, c.caret);
        // The clipboard is reset to "XY" before every case, because copy and cut cases overwrite
        // it.
        ui.system.clipboard = L"XY";
        EXPECT_EQ(edit->OnKeyDown(c.key, c.modifiers), c.handled) << c.name;
        EXPECT_EQ(edit->GetText(), c.text) << c.name;
        EXPECT_EQ(edit->GetAnchor(), c.newAnchor) << c.name;
        EXPECT_EQ(edit->GetCaret(), c.newCaret) << c.name;
        EXPECT_EQ(ui.system.clipboard, c.clipboard) << c.name;
        EXPECT_EQ(changes, c.changes) << c.name;
    }
}

TEST_F(EditTest, PastedTextIsInsertedUnfilteredAndAnEmptyClipboardDeletes)
{
    Set(L"ab", 1, 1);
    ui.system.clipboard = L"x\ty\nz";
    edit->OnKeyDown(UI::kKeyInsert, UI::kModifierShift);
    // Tabs and newlines from the clipboard are kept, even though typing them is refused; the caret
    // ends at 1 + 5 = 6.
    EXPECT_EQ(edit->GetText(), L"ax\ty\nzb");
    EXPECT_EQ(edit->GetCaret(), 6);
    Set(L"abc", 0, 2);
    ui.system.clipboard.clear();
    // Pasting an empty clipboard still replaces the selected "ab", leaving just "c".
    edit->OnKeyDown(UI::kKeyA + 21, UI::kModifierControl);
    EXPECT_EQ(edit->GetText(), L"c");
}

TEST_F(EditTest, TypedCharactersReplaceTheSelection)
{
    const struct Case {
        const char* name;
        int code;
        bool handled;
    } cases[] = {
        {"letter", 'q', true},       {"blank", ' ', true},     {"accented", 0xE9, true},
        {"ideograph", 0x4E2D, true}, {"tab", '\t', false},     {"newline", '\n', false},
        {"delete", 0x7F, false},     {"control", 0x01, false},
    };
    for (const Case& c : cases) {
        Set(L"abcd", 1, 3);
        EXPECT_EQ(edit->OnChar(c.code), c.handled) << c.name;
        const std::wstring expected =
            c.handled ? L"a" + std::wstring(1, wchar_t(c.code)) + L"d" : L"abcd";
        EXPECT_EQ(edit->GetText(), expected) << c.name;
        EXPECT_EQ(changes, c.handled ? 1 : 0) << c.name;
    }
}

TEST_F(EditTest, ACaretAtTheEndKeepsFollowingTheEnd)
{
    Set(L"ab", -1, -1);
    edit->OnChar('c');
    edit->SetText(L"abcdef");  // from outside: the caret is still "the end"
    EXPECT_EQ(edit->GetCaret(), 6);
    // Two changes: the typed character and the SetText call.
    EXPECT_EQ(changes, 2);

    Set(L"ab", 2, 2);  // an index, not "the end"
    edit->SetText(L"abcdef");
    EXPECT_EQ(edit->GetCaret(), 2);
}

TEST_F(EditTest, SettingTheTextKeepsTheSelectionAsFarAsItCan)
{
    Set(L"hello", 2, 4);
    edit->SetText(L"hey");
    EXPECT_EQ(edit->GetAnchor(), 2);
    // The caret 4 is clamped to the new length 3; the anchor 2 still fits and stays.
    EXPECT_EQ(edit->GetCaret(), 3);
    EXPECT_EQ(edit->GetSelectedText(), L"y");
    EXPECT_EQ(changes, 1);
}

TEST_F(EditTest, AClickPutsTheCaretAtTheNearestBoundary)
{
    const struct Case {
        float x;
        int caret;
    } cases[] = {
        {-3, 0}, {0, 0},  {3.4f, 0}, {3.5f, 1},  // halfway: the right-hand boundary
        {10, 1}, {11, 2}, {27, 4},   {28, 4},    // 28 is the end: stored as "the end"
        {90, 4},
    };
    for (const Case& c : cases) {
        Set(L"abcd", 0, 0);
        Mouse(UI::kMouseLeftDown, c.x);
        Mouse(UI::kMouseLeftUp, c.x);
        EXPECT_EQ(edit->GetCaret(), c.caret) << c.x;
        EXPECT_EQ(edit->GetAnchor(), c.caret) << c.x;
        // HitTest returns -1 for the end boundary, while GetCaret reports it as 4.
        EXPECT_EQ(edit->HitTest(c.x), c.caret == 4 ? -1 : c.caret) << c.x;
    }
    EXPECT_EQ(wm.GetFocus(), edit.Get());
    // The click focuses the edit, and the release ends its capture.
    EXPECT_EQ(wm.GetCapture(), nullptr);
}

TEST_F(EditTest, DraggingExtendsAndADoubleClickSelectsAll)
{
    Set(L"abcdefgh", 0, 0);
    Mouse(UI::kMouseLeftDown, 14);
    // The press at 14 is boundary 2, and 36 / 7 = 5.1 rounds to 5, selecting "cde".
    Mouse(UI::kMouseMove, 36);
    EXPECT_EQ(edit->GetSelectedText(), L"cde");
    Mouse(UI::kMouseMove, 300);  // the capture follows the pointer outside
    EXPECT_EQ(edit->GetSelectedText(), L"cdefgh");
    Mouse(UI::kMouseLeftUp, 300);
    // After the release, moves no longer change the selection.
    Mouse(UI::kMouseMove, 0);
    EXPECT_EQ(edit->GetSelectedText(), L"cdefgh");

    Mouse(UI::kMouseLeftDown, 7);
    Mouse(UI::kMouseLeftUp, 7);
    EXPECT_EQ(edit->GetCaret(), 1);
    Mouse(UI::kMouseLeftDoubleClick, 7);
    Mouse(UI::kMouseLeftUp, 7);
    EXPECT_EQ(edit->GetSelectedText(), L"abcdefgh");
    // Selection changes never fire OnChange.
    EXPECT_EQ(changes, 0);
}

TEST_F(EditTest, TypingPastTheRightEdgeJumpsTheFirstVisibleCharacter)
{
    Set(L"", -1, -1);
    int jumps = 0, previous = 0;
    for (int i = 1; i <= 40; ++i) {
        edit->OnChar('x');
        const int first = edit->GetFirstVisible();
        // The caret's x relative to the edit's left edge, given the first visible character.
        const float caretX = 7.0f * float(i - first);
        if (first != 0) {
            // Once scrolled, the caret stays at least 10 pixels from either edge of the 100-pixel
            // field.
            EXPECT_GE(caretX, 10) << i;
            EXPECT_LE(caretX, 90) << i;
        }
        if (first != previous) {
            EXPECT_GT(first - previous, 1) << i;  // a jump, not a one-character scroll
            ++jumps;
        }
        previous = first;
    }
    EXPECT_GE(jumps, 2);
    edit->OnKeyDown(UI::kKeyHome, 0);
    // Home brings the start back into view.
    EXPECT_EQ(edit->GetFirstVisible(), 0);
}

TEST_F(EditTest, TheCaretBlinksWhileFocused)
{
    Set(L"abc", 1, 1);
    EXPECT_TRUE(SpriteQuads("ui/editcursor").empty());
    wm.SetFocus(edit.Get());
    EXPECT_EQ(wm.GetTickCount(), 1u);
    // The 2-pixel caret is centred on boundary 1 at x = 7, so it starts at 6.
    EXPECT_EQ(SpriteQuads("ui/editcursor"), std::vector<std::string>{"6,0 2x14 FFFFFFFF"});
    // The caret's phases last half a second: after 0.4 s it is shown, at 0.6 s hidden, at 1.1 s
    // shown, and at 1.55 s hidden again.
    wm.Tick(0.4f);
    EXPECT_TRUE(edit->IsCaretVisible());
    wm.Tick(0.2f);
    EXPECT_FALSE(edit->IsCaretVisible());
    EXPECT_TRUE(SpriteQuads("ui/editcursor").empty());
    wm.Tick(0.5f);
    EXPECT_TRUE(edit->IsCaretVisible());
    wm.Tick(0.45f);
    EXPECT_FALSE(edit->IsCaretVisible());
    edit->OnKeyDown(UI::kKeyLeft, 0);  // every move shows the caret at once
    EXPECT_TRUE(edit->IsCaretVisible());
    wm.SetFocus(nullptr);
    // Losing the focus unregisters the tick; the caret has moved from 1 to 0 because of the Left
    // key.
    EXPECT_EQ(wm.GetTickCount(), 0u);
    EXPECT_EQ(edit->GetCaret(), 0);  // the selection stays
}

TEST_F(EditTest, TheSelectionIsDrawnByFocus)
{
    Set(L"abcdef", 4, 1);
    wm.SetFocus(edit.Get());
    // Anchor 4 and caret 1 select "bcd": x = 7, width 3 x 7 = 21.
    EXPECT_EQ(SpriteQuads("ui/editsel"), std::vector<std::string>{"7,0 21x14 FFFFFFFF"});
    const uint32_t normal = UI::ColorTable["editTextNormal"];
    const uint32_t selected = UI::ColorTable["editTextSelected"];
    EXPECT_EQ(GlyphColors(),
              (std::vector<uint32_t>{normal, selected, selected, selected, normal, normal}));

    // Without focus, the selection keeps its place but is drawn with a tint, and glyphs inside it
    // turn back to the normal colour.
    wm.SetFocus(nullptr);
    const auto quads = Paint();
    size_t tinted = 0, pieces = 0;
    const UI::SpriteEntry& entry = ui.Atlas().GetSprite(ui.Atlas().Find("ui/editsel"));
    for (const auto& q : quads) {
        // The tinted quad is the selection's frame 0, and the eight pieces after the frame rects
        // are its outline.
        if (q.index == entry.firstRect && q.color == Edit::kUnfocusedSelectionTint) ++tinted;
        if (q.index >= entry.firstRect + entry.frameCount &&
            q.index < entry.firstRect + entry.frameCount + 8)
            ++pieces;
    }
    EXPECT_EQ(tinted, 1u);
    EXPECT_EQ(pieces, 8u);
    EXPECT_EQ(GlyphColors(), std::vector<uint32_t>(6, normal));
}

// An empty edit shows its tag as a hint that reads on the edit's fill, enabled or not, dimmer
// than typed text, and beside the caret: the caret at the text's start never covers its first
// letter.
TEST_F(EditTest, AnEmptyEditShowsItsTagAsAReadableHintBesideTheCaret)
{
    edit->SetTag(L"server");
    EXPECT_EQ(edit->GetTag(), L"server");
    wm.SetFocus(edit.Get());
    ASSERT_TRUE(edit->IsCaretVisible());
    const uint32_t fontSlot = ui.Font("ui/font/main")->GetTexture();
    const UI::SpriteEntry& caret = ui.Atlas().GetSprite(ui.Atlas().Find("ui/editcursor"));
    const uint32_t caretSlot = uint32_t(ui.Atlas().GetSheet(caret.sheet).textureId);
    // The caret's right edge must not pass the leftmost hint glyph.
    float caretRight = -1, firstLetter = 1e9f;
    for (const auto& q : Paint()) {
        if (q.slot == fontSlot) firstLetter = std::min(firstLetter, q.rect.x);
        if (q.slot == caretSlot && q.index == caret.firstRect) caretRight = q.rect.x + q.rect.width;
    }
    ASSERT_GT(caretRight, 0) << "no caret drawn";
    EXPECT_LE(caretRight, firstLetter);

    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        edit->SetEnabled(enabled);
        const std::vector<uint32_t> colors = GlyphColors();
        ASSERT_EQ(colors.size(), 6u);
        // All six letters of "server" share one colour.
        EXPECT_EQ(std::set<uint32_t>(colors.begin(), colors.end()).size(), 1u);
        const uint32_t fill = test::CentreTexel(ui, "ui/edit", enabled ? 0 : 1);
        const uint32_t shown = test::BlendOver(colors[0], fill);
        // 4.5 is the usual minimum contrast ratio for normal text, measured after the hint is
        // blended over the centre texel of the edit's enabled or disabled frame.
        EXPECT_GE(test::ContrastRatio(shown, fill), 4.5) << std::hex << shown << " on " << fill;
        EXPECT_LT(test::RelativeLuminance(shown),
                  test::RelativeLuminance(UI::ColorTable["editTextNormal"]));
        // An empty edit draws no selection.
        EXPECT_TRUE(SpriteQuads("ui/editsel").empty());
    }
    edit->SetEnabled(true);
    edit->SetText(L"x");
    // As soon as there is text, the hint is gone and the text uses the normal colour.
    EXPECT_EQ(GlyphColors(), std::vector<uint32_t>{UI::ColorTable["editTextNormal"]});
}

TEST_F(EditTest, TheIconSitsAtTheRightEndAndClipsTheText)
{
    const int icon = ui.Atlas().Find("ui/checkbox");  // 16 x 16
    edit->SetSize(100, 20);
    edit->SetIcon(icon);
    Paint();
    const UI::SpriteEntry& entry = ui.Atlas().GetSprite(icon);
    bool drawn = false;
    for (const auto& q : ui.render.quads) {
        if (q.index != entry.firstRect) continue;
        drawn = true;
        EXPECT_EQ(q.rect.x, 82);  // 100 - 16 - the margin of 2
        EXPECT_EQ(q.rect.y, 2);
        EXPECT_EQ(q.color, Edit::kIconTint);
    }
    EXPECT_TRUE(drawn);
    // The frame's start, the client area, the icon's clip, then the pops.
    ASSERT_EQ(ui.render.clips.size(), 5u);
    ASSERT_TRUE(ui.render.clips[2].has_value());
    EXPECT_EQ(ui.render.clips[1]->width, 100);
    EXPECT_EQ(ui.render.clips[2]->width, 74);  // 100 - 2 x 2 - 16 - the right border of 6
    EXPECT_FALSE(ui.render.CurrentClip().has_value());

    edit->ClearIcon();
    Paint();
    // Without an icon, the icon's clip push and its pop are both gone, leaving three clip changes.
    EXPECT_EQ(ui.render.clips.size(), 3u);
}

TEST_F(EditTest, DisablingCollapsesTheSelectionAndEnablingKeepsIt)
{
    Set(L"abcdef", 1, 4);
    edit->SetEnabled(false);
    EXPECT_EQ(edit->GetFrame(UI::Window::kBackgroundLayer), 1);
    // Disabling moves both the anchor and the caret to 0, not just onto each other.
    EXPECT_EQ(edit->GetAnchor(), 0);
    EXPECT_EQ(edit->GetCaret(), 0);
    EXPECT_EQ(GlyphColors(), std::vector<uint32_t>(6, UI::ColorTable["editTextDisabled"]));
    // A selection set while disabled is kept when the edit is enabled again.
    edit->SetSelection(2, 3);
    edit->SetEnabled(true);
    EXPECT_EQ(edit->GetFrame(UI::Window::kBackgroundLayer), 0);
    EXPECT_EQ(edit->GetSelectedText(), L"c");
    EXPECT_EQ(changes, 0);
}

TEST_F(EditTest, ANewFontChangesTheHeightAndTheBoundaries)
{
    Set(L"abc", 0, 0);
    edit->SetFont(ui.Font("orv/font/big_numbers"));  // 40 pixels, advance 20
    EXPECT_EQ(edit->GetSize().y, 40);
    // With an advance of 20, x = 25 is nearest boundary 1.
    EXPECT_EQ(edit->HitTest(25), 1);
    EXPECT_EQ(changes, 0);
}

TEST_F(EditTest, NumbersAreReadFromTheStartOfTheText)
{
    const struct Case {
        const wchar_t* text;
        float asFloat;
        int asInt;
    } cases[] = {
        {L"12.5abc", 12.5f, 12}, {L"abc", 0, 0},  {L"", 0, 0},
        {L" 7", 7, 7},           {L"-3", -3, -3}, {L"1e3", 1000, 1},
    };
    for (const Case& c : cases) {
        edit->SetText(c.text);
        EXPECT_EQ(edit->GetFloat(), c.asFloat) << edit->GetText();
        EXPECT_EQ(edit->GetInt(), c.asInt) << edit->GetText();
    }
    const struct Written {
        float value;
        const wchar_t* text;
    } written[] = {{0.1f, L"0.1"}, {2.5f, L"2.5"}, {1234567.0f, L"1.23457e+06"}, {-0.0f, L"-0"}};
    for (const Written& w : written) {
        edit->SetFloat(w.value);
        EXPECT_EQ(edit->GetText(), w.text);
    }
    changes = 0;
    edit->SetInt(-42);
    EXPECT_EQ(edit->GetText(), L"-42");
    // SetInt fires OnChange once.
    EXPECT_EQ(changes, 1);
}

TEST_F(EditTest, AChangeCallbackMayDestroyTheEdit)
{
    Set(L"ab", -1, -1);
    edit->OnChange = [this] {
        edit->RemoveFromParent();
        edit.Reset();
    };
    // The pointer is taken first, because the callback empties edit while OnChar is still running.
    Edit* raw = edit.Get();
    EXPECT_TRUE(raw->OnChar('c'));
    // OnChar still reports the character as handled after the callback removed the edit and
    // dropped the fixture's handle.
    EXPECT_FALSE(edit);
}

}  // namespace
