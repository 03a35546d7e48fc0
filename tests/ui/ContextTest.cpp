/*
 * Checks that UI::Context runs its loader once, during construction, with a fully built context,
 * and lets any exception the loader throws reach the caller. It creates sheet and font textures
 * only while a renderer is attached, and releases them when the renderer is set to null. Its
 * window manager reports cursor queries to the system layer. Containers held only by that window
 * manager are destroyed along with the context.
 */
#include "ui/Context.h"

#include "tests/support/FakeSystemLayer.h"
#include "tests/support/FixedGlyphRender.h"
#include "tests/support/RecordingRender.h"
#include "ui/Container.h"
#include "ui/WindowManager.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(Context, CallsTheLoaderOnceWithTheFinishedContext)
{
    test::FakeSystemLayer system;
    int calls = 0;
    // The loader runs inside the constructor, so the system layer is already set and the atlas
    // already holds its first sprite; LoadBuiltinSprites then adds the widget and font sheets.
    UI::Context context(&system, [&](UI::Context& c) {
        ++calls;
        EXPECT_EQ(c.GetSystemLayer(), &system);
        EXPECT_EQ(c.GetSpriteAtlas().GetSpriteCount(), 1u);  // the checker only
        c.LoadBuiltinSprites();
    });
    // One call, made before the constructor returns.
    EXPECT_EQ(calls, 1);
    // The widget sheet's 33 sprites follow the checker, then the font sheet's three.
    const UI::SpriteAtlas& atlas = context.GetSpriteAtlas();
    EXPECT_EQ(atlas.GetSheetCount(), 3u);
    EXPECT_EQ(atlas.GetSpriteCount(), 1u + 33 + 3);
    // Worked indices: the checker is sprite 0, so the 33 widget sprites take 1 to 33 and the font
    // sprites take 34 to 36; "ui/font/title" is the last of these and lives on sheet 2, the font
    // sheet.
    EXPECT_EQ(atlas.Find("ui/window"), 1);
    EXPECT_EQ(atlas.Find("ui/rthumb_shadow"), 33);
    EXPECT_EQ(atlas.Find("ui/font/title"), 36);
    EXPECT_EQ(atlas.GetSprite(36).sheet, 2u);
}

TEST(Context, LoaderFailurePassesOn)
{
    // A null system layer is accepted, and the loader's exception escapes the constructor instead
    // of being caught there.
    EXPECT_THROW(UI::Context(nullptr, [](UI::Context&) { throw std::runtime_error("no fonts"); }),
                 std::runtime_error);
}

TEST(Context, AttachesTheRendererToSheetsAndFonts)
{
    test::RecordingRender render;
    UI::Context context(nullptr, [](UI::Context& c) {
        c.LoadBuiltinSprites();
        c.GetFontRegistry().CreateFont("ui/font/main", std::make_shared<test::FixedGlyphRender>(),
                                       nullptr);
    });
    EXPECT_TRUE(render.textures.empty());  // nothing is made before a renderer is attached

    // Attaching a renderer is the step that creates the textures for sheets loaded earlier.
    context.AttachRenderer(&render);
    EXPECT_EQ(render.textures.size(), 3u);  // checker, widget and font sheets
    UI::Font* font = context.GetFontRegistry().Find("ui/font/main");
    // The font's texture is reported from its sheet once that sheet has a texture.
    EXPECT_EQ(font->GetTexture(), 3u);

    // Setting the renderer to null deletes four textures and leaves the atlas without a renderer.
    context.AttachRenderer(nullptr);
    EXPECT_EQ(render.deleted.size(), 4u);
    EXPECT_EQ(context.GetSpriteAtlas().GetRenderer(), nullptr);
}

TEST(Context, ItsWindowManagerReportsCursorsToTheSystemLayer)
{
    test::FakeSystemLayer system;
    // A null loader is allowed; only the checker sprite is present then.
    UI::Context context(&system, nullptr);
    UI::Handle<UI::Container> root = UI::Container::Create({&context});
    root->SetSize(10, 10);
    context.GetWindowManager().SetRoot(root.Get());
    // The point (5, 5) lies inside the 10 x 10 root, so the query reaches it and is answered.
    EXPECT_TRUE(context.GetWindowManager().OnMouse(UI::kMouseCursorQuery, 5, 5, 0));
    EXPECT_EQ(system.cursors, std::vector<int>{1});  // the containers' default arrow
}

TEST(Context, ContainersOnlyTheWindowManagerHoldsGoWithIt)
{
    // Pressed claims every mouse-down, so the window manager keeps it as the pressed container.
    // Its destructor is protected, so only the handle machinery can end it, and it sets the flag
    // when it does.
    class Pressed : public UI::Container {
    public:
        Pressed(const UI::AllocationInfo& alloc, bool& gone) : Container(alloc), gone_(gone) {}
        bool OnMouseDown(int, int, int, float, float) override { return true; }
        bool& gone_;

    protected:
        ~Pressed() override { gone_ = true; }
    };
    // The flag is declared before the scope so that it outlives the context that destroys the
    // container.
    bool gone = false;
    {
        UI::Context context(nullptr, nullptr);
        UI::Handle<Pressed> root = UI::MakeHandle<Pressed>(UI::AllocationInfo{&context}, gone);
        root->SetSize(10, 10);
        context.GetWindowManager().SetRoot(root.Get());
        context.GetWindowManager().OnMouse(UI::kMouseLeftDown, 5, 5, 0);
        root.Reset();  // the pressed-button entry keeps it
        EXPECT_FALSE(gone);
    }
    // Leaving the scope destroys the context and its window manager, which drops the last
    // reference.
    EXPECT_TRUE(gone);
}

}  // namespace
