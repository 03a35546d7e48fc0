// Grouped lists painted by the GL renderer with the installed fonts, kept as a screenshot so
// that a person can look at them: a tree-style list with nested and collapsed groups, icons and
// a focused current row, and a flat-style list adapter like the connection dialog's.
#include "app/AppSheets.h"
#include "tests/support/Contrast.h"
#include "tests/support/FakeSystemLayer.h"
#include "tests/support/GlTestWindow.h"
#include "tests/support/XvfbServer.h"
#include "ui/Context.h"
#include "ui/DrawContext.h"
#include "ui/List.h"
#include "ui/ListDataSourceDefault.h"
#include "ui/linux/LinuxGlyphRender.h"
#include "ui/linux/RenderOpenGL.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

// Every test process gets its own virtual X server, which the GL window opens.
[[maybe_unused]] static testing::Environment* const kXvfb =
    testing::AddGlobalTestEnvironment(new test::XvfbEnvironment);

namespace {

using UI::Handle;
using UI::List;
using Adapter = UI::ListAdapter<UI::ListDataSourceDefault, UI::List>;

// The window and the root container share this size.
constexpr int kWidth = 640;
constexpr int kHeight = 360;

// Runs as the context's loader. It loads the built-in sprites, adds the two stored sheets to the
// atlas, and registers three DejaVu Sans fonts under the names the registry is later asked for.
void LoadArtAndFonts(UI::Context& c)
{
    c.LoadBuiltinSprites();
    for (const Art::StoredSheet* sheet : {&Art::ToolbarSheet(), &Art::ApplicationSheet()})
        c.GetSpriteAtlas().AddSheet(UI::CreateTgaImageFromMemory(sheet->data, sheet->size),
                                    sheet->rows, sheet->count);
    UI::FontRegistry& fonts = c.GetFontRegistry();
    fonts.CreateFont("ui/font/main", UI::CreateLinuxGlyphRender("DejaVu Sans", 14, false), nullptr);
    fonts.CreateFont("ui/font/main_bold", UI::CreateLinuxGlyphRender("DejaVu Sans", 14, true),
                     nullptr);
    fonts.CreateFont("ui/font/subtitle", UI::CreateLinuxGlyphRender("DejaVu Sans", 16, true),
                     nullptr);
}

// The pixels of a window rectangle as 0xAABBGGRR colours.
std::vector<uint32_t> Colours(test::GlTestWindow& window, int x, int y, int width, int height)
{
    // ReadPixels gives four bytes per pixel in R, G, B, A order. Red goes to the low byte, and
    // alpha is forced opaque so colours compare by RGB only.
    const std::vector<uint8_t> rgba = window.ReadPixels(x, y, width, height);
    std::vector<uint32_t> out;
    // The i + 3 bound drops a trailing partial pixel.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        out.push_back(uint32_t(rgba[i]) | uint32_t(rgba[i + 1]) << 8 | uint32_t(rgba[i + 2]) << 16 |
                      0xFF000000u);
    return out;
}

// The best contrast any pixel of a row's text area has with the row's background.
double TextContrast(test::GlTestWindow& window, int y, int height, uint32_t background)
{
    // Starts at 1, the contrast of a colour with itself, so a row with no text pixels scores 1.
    double best = 1;
    // Scans a 200-pixel-wide band starting 20 pixels into the list at x 20, past its icon column.
    for (uint32_t c : Colours(window, 20 + 20, y, 200, height))
        best = std::max(best, test::ContrastRatio(c, background));
    return best;
}

// Rows "text" at the top level, or heads of a group of the given size.
void AddRows(UI::ListDataSourceDefault& source,
             std::initializer_list<std::pair<const wchar_t*, int>> rows)
{
    // AddRow returns the head's index; the group size counts the rows that follow it.
    for (const auto& [text, groupSize] : rows) {
        const unsigned row = source.AddRow(text, 0);
        if (groupSize > 0) source.SetGroupSize(row, groupSize);
    }
}

TEST(ListScreenshotTest, GroupedListsInBothStyles)
{
    test::GlTestWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.Ok()) << window.Error();
    std::unique_ptr<UI::IRender> render = UI::CreateRenderOpenGL(false, false);
    render->SetViewport(kWidth, kHeight);
    test::FakeSystemLayer system;
    UI::Context context(&system, LoadArtAndFonts);
    context.AttachRenderer(render.get());
    UI::WindowManager& wm = context.GetWindowManager();
    {
        auto root = UI::Container::Create({&context});
        root->SetSize(kWidth, kHeight);
        wm.SetRoot(root.Get());

        UI::ListDataSourceDefault tree;
        // Graphics (row 0) heads rows 1..6, with Vertex and Fragment nested under Shaders (3).
        // Memory (7) heads 8..9, System (10) heads 11..13, and row 14 stands at the top level.
        AddRows(tree, {{L"Graphics", 6},
                       {L"Frame time", 0},
                       {L"Draw calls", 0},
                       {L"Shaders", 2},
                       {L"Vertex", 0},
                       {L"Fragment", 0},
                       {L"Triangles", 0},
                       {L"Memory", 2},
                       {L"Textures", 0},
                       {L"Buffers", 0},
                       {L"System", 3},
                       {L"CPU load", 0},
                       {L"Temperature", 0},
                       {L"Battery", 0},
                       {L"Frames per second", 0}});
        const int hint = context.GetSpriteAtlas().Find("orv/icon/hint");
        // Only rows that head no group get the hint icon.
        for (unsigned row : {1u, 2u, 4u, 5u, 6u, 14u}) tree.SetRowIcon(row, hint, 0);
        auto treeList = List::Create({&context}, &tree, 20, 20, 280, 320);
        treeList->SetColumnWidth(0, 18);
        // Row 7 is Memory, so Textures and Buffers are hidden.
        treeList->SetGroupCollapsed(7, true);
        root->AddChild(treeList);
        // Row 5, Fragment, becomes the current row whose box is checked below.
        treeList->SetCurrentRow(5, false);
        // Puts the pointer over row 2 in client coordinates.
        treeList->OnMouseMove(UI::Container::kClientRegion, 120, treeList->RowTop(2) + 2);

        // The adapter is a list and its own data source, which is why AddRows can take it
        // directly.
        auto flat = Adapter::Create({&context}, 340, 20, 280, 320);
        AddRows(*flat, {{L"Games", 3},
                        {L"Chess", 0},
                        {L"Racing", 0},
                        {L"Puzzle", 0},
                        {L"Tools", 2},
                        {L"Camera", 0},
                        {L"Browser", 0}});
        flat->SetRowIcon(1, context.GetSpriteAtlas().Find("orv/icon/rec"), 0);
        flat->SetColumnWidth(0, 20);
        flat->SetGroupStyle(List::kFlatStyle);
        // Puzzle (row 3) is disabled, and Racing (row 2) is the current row of the flat list.
        flat->SetRowEnabled(3, false);
        flat->SetCurrentRow(2, false);
        root->AddChild(flat);
        // Only the tree list has the focus.
        wm.SetFocus(treeList.Get());

        window.Clear(0.12f, 0.12f, 0.14f);
        UI::DrawContext dc(context);
        dc.BeginFrame();
        wm.Paint(dc);
        dc.EndFrame();

        // The focused tree list's selection box is filled; the flat list has none.
        const float lineHeight = treeList->GetLineHeight();
        // Halfway down row 5 and at x 270, right of its text, so the pixel shows the box itself.
        const int boxY = int(20 + treeList->RowTop(5) + lineHeight / 2);
        const uint32_t box = window.Pixel(20 + 250, boxY);
        // Two pixels into row 4, which is not current, gives the list's own background.
        const uint32_t background = window.Pixel(20 + 250, int(20 + treeList->RowTop(4) + 2));
        EXPECT_NE(box & 0xFFFFFF, background & 0xFFFFFF);
        // The current row's text reads on its box, and an ordinary row's on the list.
        const int rowTop4 = int(20 + treeList->RowTop(4)), rowTop5 = int(20 + treeList->RowTop(5));
        // 4.5 is the WCAG minimum for normal text; row 5 is narrowed by a pixel at top and bottom
        // so the scan stays inside the box.
        EXPECT_GE(TextContrast(window, rowTop5 + 1, int(lineHeight) - 2, box), 4.5);
        EXPECT_GE(TextContrast(window, rowTop4, int(lineHeight), background), 4.5);
        // The flat list's first head starts at x 340; 100 pixels in, across two lines' height,
        // bright pixels must appear.
        const std::vector<uint8_t> head = window.ReadPixels(340 + 100, 20, 80, int(2 * lineHeight));
        EXPECT_TRUE(std::any_of(head.begin(), head.end(), [](uint8_t v) { return v > 150; }))
            << "the flat list's first head shows no text";

        const std::string path = window.SaveScreenshot();
        ASSERT_FALSE(path.empty());
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
        // The lists leave the root inside the scope, and the renderer is detached from the context
        // afterwards.
        flat->RemoveFromParent();
        treeList->RemoveFromParent();
    }
    context.AttachRenderer(nullptr);
}

}  // namespace
