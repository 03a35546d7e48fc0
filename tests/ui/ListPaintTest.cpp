/*
 * Paint tests of the list control. The fixture gives every list colour name a distinct value. It
 * puts a 200 by 100 list over a three-row source inside a recording root container. Paint renders
 * one frame and returns the recorded quads. Quads whose texture is a sprite sheet count as
 * sprites, and all others count as glyphs. Helpers pick glyphs by a band of y and sprites by their
 * atlas rect indices. The tests check text colours for each row state, tree indentation with guide
 * lines and marks, draw order, the selection box, flat-style fonts and centring, and culling to
 * the visible rows.
 */
#include "tests/support/RecordingContainer.h"
#include "tests/support/UiTestContext.h"
#include "ui/ColorTable.h"
#include "ui/DrawContext.h"
#include "ui/List.h"
#include "ui/ListDataSourceDefault.h"
#include "ui/WindowManager.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Quad = test::RecordingRender::Quad;
using UI::Handle;
using UI::List;

constexpr unsigned kNoRow = List::kNoRow;
constexpr uint32_t kWhite = 0xFFFFFFFF;
// The colour every tree guide-line quad is expected to carry.
constexpr uint32_t kGuide = 0x1FFFFFFF;

// A default source whose rows' activity a test decides.
class TestSource : public UI::ListDataSourceDefault {
public:
    // Rows listed in active override the base answer; any other row falls back to the default
    // source, where a group head is inactive.
    bool IsRowActive(unsigned row) override
    {
        const auto it = active.find(row);
        return it != active.end() ? it->second : ListDataSourceDefault::IsRowActive(row);
    }
    std::map<unsigned, bool> active;
};

// Rows: 0 "Head" heading a group of 1, 1 "item" in it, 2 "other" at the top level. The
// list's colours get distinct values so that every name can be told apart.
class ListPaintTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* names[] = {"listTextNormal",    "listTextHot",      "listTextSelected",
                               "listTextDisabled",  "listGroupNormal",  "listGroupHot",
                               "listGroupSelected", "listGroupDisabled"};
        // The eight names get consecutive values starting from this one, so a glyph's colour names
        // the entry it came from, and none of them equals kWhite.
        uint32_t value = 0xFF000001;
        for (const char* name : names) UI::ColorTable[name] = value++;
        source.AddRow(L"Head", 0);
        source.AddRow(L"item", 0);
        source.AddRow(L"other", 0);
        source.SetGroupSize(0, 1);
        root = test::RecordingContainer::Create(ui.Context(), "root", log, {0, 0, 800, 600});
        wm.SetRoot(root.Get());
        // The list sits at 0,0 in the 800 by 600 root and reads rows from source; TearDown
        // detaches it again.
        list = List::Create({&ui.Context()}, &source, 0, 0, 200, 100);
        root->AddChild(list);
        // Collects the texture ids of every atlas sheet, which IsGlyph uses to tell glyph quads
        // from sprite quads.
        for (uint32_t sheet = 0; sheet < ui.Atlas().GetSheetCount(); ++sheet)
            sheetSlots.insert(uint32_t(ui.Atlas().GetSheet(sheet).textureId));
    }
    void TearDown() override { list->RemoveFromParent(); }
    std::vector<Quad> Paint()
    {
        // The recorded drawing is cleared first, so the returned quads hold this frame only.
        ui.render.ClearDrawing();
        UI::DrawContext dc(ui.Context());
        dc.BeginFrame();
        list->OnPaint(dc);
        return ui.render.quads;
    }
    // Texts are drawn from the fonts' pages, everything else from the sprite sheets.
    bool IsGlyph(const Quad& q) const { return sheetSlots.count(q.slot) == 0; }
    // The glyphs whose tops lie within a band of y.
    std::vector<Quad> GlyphsIn(const std::vector<Quad>& quads, float top, float height)
    {
        std::vector<Quad> out;
        for (const Quad& q : quads)
            if (IsGlyph(q) && q.rect.y >= top && q.rect.y < top + height) out.push_back(q);
        return out;
    }
    // The quads of one sprite (any frame, centre rectangles only).
    std::vector<Quad> SpriteQuads(const std::vector<Quad>& quads, const char* name)
    {
        // A quad's index is an atlas rect index, and this sprite's frames occupy frameCount
        // consecutive indices from firstRect.
        const UI::SpriteEntry& sprite = ui.Atlas().GetSprite(ui.Atlas().Find(name));
        std::vector<Quad> out;
        for (const Quad& q : quads)
            if (!IsGlyph(q) && q.index >= sprite.firstRect &&
                q.index < sprite.firstRect + sprite.frameCount)
                out.push_back(q);
        return out;
    }

    test::EventLog log;
    TestSource source;
    test::UiTestContext ui;
    UI::WindowManager& wm = ui.Context().GetWindowManager();
    Handle<test::RecordingContainer> root;
    Handle<List> list;
    std::set<uint32_t> sheetSlots;
};

TEST_F(ListPaintTest, TextColoursFollowTheRowState)
{
    // In tree style, listTextSelected appears only on a current row of a focused list with the
    // highlight on. A highlighted current row ignores hover, and an inactive row is never hot. In
    // flat style, a highlighted current item is white when the list is focused or disabled. Heads
    // always take a listGroup colour.
    const struct Case {
        const char* name;
        int style;
        bool listEnabled;
        bool active;
        bool current;
        bool showSelection;
        bool focused;
        bool hover;
        bool head;
        const char* color;  // "white" for opaque white
    } cases[] = {
        {"tree: disabled list", 0, false, true, true, true, false, false, false,
         "listTextDisabled"},
        {"tree: inactive current focused", 0, true, false, true, true, true, false, false,
         "listTextSelected"},
        {"tree: inactive current unfocused", 0, true, false, true, true, false, false, false,
         "listTextDisabled"},
        {"tree: inactive is never hot", 0, true, false, false, true, false, true, false,
         "listTextDisabled"},
        {"tree: current focused", 0, true, true, true, true, true, false, false,
         "listTextSelected"},
        {"tree: current unfocused, hovered", 0, true, true, true, true, false, true, false,
         "listTextNormal"},
        {"tree: current without highlight, hovered", 0, true, true, true, false, true, true, false,
         "listTextHot"},
        {"tree: hovered", 0, true, true, false, true, false, true, false, "listTextHot"},
        {"tree: plain", 0, true, true, false, true, false, false, false, "listTextNormal"},
        {"tree: head current focused", 0, true, true, true, true, true, false, true,
         "listGroupSelected"},
        {"tree: head hovered", 0, true, true, false, true, false, true, true, "listGroupHot"},
        {"tree: inactive head", 0, true, false, false, true, false, false, true,
         "listGroupDisabled"},
        {"flat: disabled list, current", 1, false, true, true, true, false, false, false, "white"},
        {"flat: disabled list, current head", 1, false, true, true, true, false, false, true,
         "listGroupSelected"},
        {"flat: disabled list, current without highlight", 1, false, true, true, false, false,
         false, false, "listTextDisabled"},
        {"flat: inactive current focused", 1, true, false, true, true, true, false, false, "white"},
        {"flat: current focused", 1, true, true, true, true, true, false, false, "white"},
        {"flat: current unfocused", 1, true, true, true, true, false, false, false,
         "listTextNormal"},
        {"flat: head hovered", 1, true, true, false, true, false, true, true, "listGroupHot"},
        {"flat: inactive head hovered", 1, true, false, false, true, false, true, true,
         "listGroupDisabled"},
        {"flat: plain head", 1, true, true, false, true, false, false, true, "listGroupNormal"},
    };
    for (const Case& c : cases) {
        // The head is row 0 at y 0. The item is row 1 at y 14 in tree style, but at y 28 in flat
        // style, where the head is 28 tall.
        const unsigned row = c.head ? 0 : 1;
        const float top = c.head ? 0 : (c.style == 1 ? 28 : 14);
        const float height = c.head && c.style == 1 ? 28 : 14;
        // Each case starts from an enabled list whatever the previous case left. The case's own
        // enabled flag is applied only after current row, focus and hover are set.
        list->SetEnabled(true);
        list->SetGroupStyle(c.style);
        list->SetShowSelection(c.showSelection);
        // Assigning replaces the whole map, so only this case's row keeps an override.
        source.active = {{row, c.active}};
        list->SetCurrentRow(c.current ? row : kNoRow, false);
        wm.SetFocus(c.focused ? list.Get() : nullptr);
        // Hovering moves the mouse to x 100, one pixel below the row's top. Otherwise OnMouseLeave
        // drops any hover kept from the previous case.
        if (c.hover)
            list->OnMouseMove(UI::Container::kClientRegion, 100, top + 1);
        else
            list->OnMouseLeave();
        list->SetEnabled(c.listEnabled);

        // Only the first glyph in the row's band is checked. "white" maps to kWhite instead of a
        // table entry.
        const auto glyphs = GlyphsIn(Paint(), top, height);
        ASSERT_FALSE(glyphs.empty()) << c.name;
        const uint32_t expected =
            std::string(c.color) == "white" ? kWhite : UI::ColorTable[c.color];
        EXPECT_EQ(glyphs[0].color, expected) << c.name;
    }
}

TEST_F(ListPaintTest, TreeRowsAreIndentedWithGuideLinesAndMarks)
{
    // "ui/bar" is both the guide-line sprite and row 2's icon, so its quads are three guides
    // followed by that icon.
    const int icon = ui.Atlas().Find("ui/bar");
    source.SetRowIcon(2, icon, 0);
    // A first-column width of 3 shifts every text 3 pixels right of its indent.
    list->SetColumnWidth(0, 3);
    const auto quads = Paint();

    // The head: a connector from its mark, the mark (expanded), its text one indent in.
    const auto guides = SpriteQuads(quads, "ui/bar");
    const auto marks = SpriteQuads(quads, "ui/list_group");
    ASSERT_EQ(marks.size(), 1u);
    const UI::SpriteEntry& mark = ui.Atlas().GetSprite(ui.Atlas().Find("ui/list_group"));
    EXPECT_EQ(marks[0].index, mark.firstRect + 1);
    EXPECT_EQ(marks[0].rect.x, 0);
    EXPECT_EQ(marks[0].rect.y, 2);  // centred: floor((14 - 9) / 2)

    // Indent 7, mark 9 wide (centre 4): the head's connector, then the item's corner (half a
    // line, the group's last row) and connector, then the icon of the depth-0 row (no
    // connector of its own).
    const struct Expected {
        UI::Rect rect;
        uint32_t color;
    } expected[] = {
        {{5, 6, 2, 1}, kGuide},
        {{11, 14, 1, 7}, kGuide},
        {{12, 14 + 6, 2, 1}, kGuide},
        {{0, 28 + 6, 2, 2}, UI::ColorTable["listTextNormal"]},
    };
    // Traced values: the head's connector starts at mark centre 4 plus 1 and lies on row middle 6.
    // The item's corner sits at indent 7 plus 4, running 7 pixels, half of its 14-pixel row,
    // because the item ends the group.
    ASSERT_EQ(guides.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const UI::Rect& r = guides[i].rect;
        const UI::Rect& e = expected[i].rect;
        EXPECT_TRUE(r.x == e.x && r.y == e.y && r.width == e.width && r.height == e.height)
            << "quad " << i << ": " << r.x << "," << r.y << " " << r.width << "x" << r.height;
        EXPECT_EQ(guides[i].color, expected[i].color) << "quad " << i;
    }

    // Texts start one indent per level plus the first column offset.
    EXPECT_EQ(GlyphsIn(quads, 0, 14)[0].rect.x, 7 + 3);
    EXPECT_EQ(GlyphsIn(quads, 14, 14)[0].rect.x, 14 + 3);
    EXPECT_EQ(GlyphsIn(quads, 28, 14)[0].rect.x, 7 + 3);
}

TEST_F(ListPaintTest, AllSpritesComeBeforeAllTexts)
{
    // Row 1 gets an icon and a focused selection box, so both styles paint sprites as well as
    // text.
    source.SetRowIcon(1, ui.Atlas().Find("ui/bar"), 0);
    list->SetCurrentRow(1, false);
    wm.SetFocus(list.Get());
    for (int style : {0, 1}) {
        list->SetGroupStyle(style);
        const auto quads = Paint();
        size_t lastSprite = 0;
        size_t firstGlyph = quads.size();
        // With no glyph, firstGlyph stays at quads.size(), which the second check then rejects.
        for (size_t i = 0; i < quads.size(); ++i) {
            if (IsGlyph(quads[i]))
                firstGlyph = std::min(firstGlyph, i);
            else
                lastSprite = i;
        }
        EXPECT_LT(lastSprite, firstGlyph) << "style " << style;
        EXPECT_LT(firstGlyph, quads.size()) << "style " << style;
    }
}

TEST_F(ListPaintTest, TheSelectionBoxFollowsFocusAndTheHighlightFlag)
{
    const int icon = ui.Atlas().Find("ui/bar");
    source.SetRowIcon(1, icon, 0);
    const UI::SpriteEntry& box = ui.Atlas().GetSprite(ui.Atlas().Find("ui/listsel"));
    // The range runs 8 rects past the sprite's frames, so the box's 8 frame quads are counted
    // together with its centre.
    const auto countBoxQuads = [&](const std::vector<Quad>& quads) {
        size_t count = 0;
        for (const Quad& q : quads)
            count += !IsGlyph(q) && q.index >= box.firstRect &&
                     q.index < box.firstRect + box.frameCount + 8;
        return count;
    };
    list->SetCurrentRow(1, false);

    auto quads = Paint();
    EXPECT_EQ(countBoxQuads(quads), 8u);  // the frame only
    bool widened = false;
    // Some pushed clip must start at x -2 and be 204 wide, which is the list's 200 widened by 2 on
    // each side.
    for (const auto& clip : ui.render.clips)
        widened = widened || (clip && clip->x == -2 && clip->width == 204);
    EXPECT_TRUE(widened);
    EXPECT_EQ(ui.render.CurrentClip().has_value(), false);  // every clip popped

    wm.SetFocus(list.Get());
    quads = Paint();
    EXPECT_EQ(countBoxQuads(quads), 9u);  // and the centre
    // The box's centre quads are drawn in the listTextNormal colour.
    for (const Quad& q : SpriteQuads(quads, "ui/listsel"))
        EXPECT_EQ(q.color, UI::ColorTable["listTextNormal"]);

    // Without the highlight: no box, the normal colour, but a white icon.
    list->SetShowSelection(false);
    quads = Paint();
    EXPECT_EQ(countBoxQuads(quads), 0u);
    EXPECT_EQ(GlyphsIn(quads, 14, 14)[0].color, UI::ColorTable["listTextNormal"]);
    const auto icons = SpriteQuads(quads, "ui/bar");
    // The last "ui/bar" quad is row 1's icon.
    EXPECT_EQ(icons.back().color, kWhite);
}

TEST_F(ListPaintTest, FlatStyleCentresHeadsAndBoldsTheCurrentRow)
{
    list->SetGroupStyle(List::kFlatStyle);
    list->SetCurrentRow(1, false);
    // The three fonts are told apart by their textures: bold for the current row, subtitle for
    // heads, main for other rows.
    const uint32_t bold = ui.Font("ui/font/main_bold")->GetTexture();
    const uint32_t subtitle = ui.Font("ui/font/subtitle")->GetTexture();
    const uint32_t main = ui.Font("ui/font/main")->GetTexture();

    const auto quads = Paint();
    const auto head = GlyphsIn(quads, 0, 28);
    // Each character of "Head" gives one glyph, and the 28-pixel band holds only the head's
    // glyphs.
    ASSERT_EQ(head.size(), 4u);
    EXPECT_EQ(head[0].slot, subtitle);
    // "Head" at 16 px: 4 x 8 wide, centred on x = 100.
    EXPECT_EQ(head[0].rect.x, 100 - 16);
    const auto item = GlyphsIn(quads, 28, 14);
    ASSERT_FALSE(item.empty());
    EXPECT_EQ(item[0].slot, bold);
    EXPECT_EQ(item[0].rect.x, 1);                                // no indentation
    EXPECT_EQ(item[0].color, UI::ColorTable["listTextNormal"]);  // not focused
    EXPECT_EQ(GlyphsIn(quads, 42, 14)[0].slot, main);
    // Flat style paints neither group marks nor a selection box.
    EXPECT_TRUE(SpriteQuads(quads, "ui/list_group").empty());
    EXPECT_TRUE(SpriteQuads(quads, "ui/listsel").empty());

    UI::Font* other = ui.Font("ui/font/title");
    list->SetGroupFont(other);
    list->SetGroupFont(nullptr);  // ignored
    // After SetGroupFont, the current row at y 28 is drawn from the title font's texture, and the
    // null call leaves that font in place.
    EXPECT_EQ(GlyphsIn(Paint(), 28, 14)[0].slot, other->GetTexture());
}

TEST_F(ListPaintTest, OnlyRowsInsideTheViewArePainted)
{
    source.Clear();
    // Each row "row N" yields one glyph per character, space included: 5 for N below 10 and 6 from
    // 10 up.
    for (int i = 0; i < 100; ++i) source.AddRow(L"row " + std::to_wstring(i), 0);
    list->SetSize(200, 28);
    EXPECT_EQ(GlyphsIn(Paint(), -1000, 100000).size(), 2u * 5);  // "row 0", "row 1"
    // Scrolled to 147, row 10 starts at -7, row 11 at 7 and row 12 at 21, so all three overlap the
    // 28-pixel view and row 13 at 35 does not.
    list->GetScrollBar()->ScrollTo(true, false, 10 * 14 + 7);    // half of row 10 above the top
    const auto quads = Paint();
    EXPECT_EQ(GlyphsIn(quads, -1000, 100000).size(), 3u * 6);  // rows 10, 11 and 12
    EXPECT_EQ(GlyphsIn(quads, -7, 14).size(), 6u);

    // With style 2, nothing is painted, so no glyph appears.
    list->SetGroupStyle(2);  // unknown: no rows
    EXPECT_TRUE(GlyphsIn(Paint(), -1000, 100000).empty());
}

}  // namespace
