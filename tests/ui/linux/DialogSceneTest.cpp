// The toolkit end to end under the test's own Xvfb: X events through the X11 layer into the
// window manager, a dialog with static text painted by the GL renderer, dragged by its title
// bar and closed from the keyboard, with screenshots kept.
#include "tests/support/GlScene.h"
#include "tests/support/XvfbServer.h"
#include "ui/Dialog.h"
#include "ui/Text.h"
#include "ui/linux/LinuxGlyphRender.h"

#include <gtest/gtest.h>

[[maybe_unused]] static testing::Environment* const kXvfb =
    testing::AddGlobalTestEnvironment(new test::XvfbEnvironment);

namespace {

constexpr uint32_t kWidth = 480, kHeight = 320;
constexpr uint32_t kMagenta = 0xFFFF00FF;  // the cleared background

void LoadArtAndFonts(UI::Context& c)
{
    c.LoadBuiltinSprites();
    c.GetFontRegistry().CreateFont("ui/font/main",
                                   UI::CreateLinuxGlyphRender("DejaVu Sans", 14, false), nullptr);
    c.GetFontRegistry().CreateFont("ui/font/title",
                                   UI::CreateLinuxGlyphRender("DejaVu Sans", 18, true), nullptr);
}

class DialogScene : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scene.Ok()) << scene.Error(); }

    UI::WindowManager& Manager() { return scene.Manager(); }
    // A dialog at (x, y) with a title and two lines of static text; its result is recorded.
    UI::Handle<UI::Dialog> OpenDialog(float x, float y)
    {
        UI::Handle<UI::Dialog> dialog = UI::Dialog::Create(scene.Alloc(), 260, 90);
        dialog->SetTitleFont(scene.Context().GetFontRegistry().Find("ui/font/title"));
        dialog->SetText(L"Dialog");
        dialog->SetPosition(x, y);
        dialog->AddChild(UI::Text::Create(scene.Alloc(), L"Static text\nin two lines", 0, 16, 16));
        dialog->CloseCallback = [this](int r) { result = r; };
        scene.Root().AddChild(dialog);
        return dialog;
    }
    void Frame() { scene.Frame(1, 0, 1); }

    test::GlScene scene{kWidth, kHeight, LoadArtAndFonts};
    int result = -1;
};

TEST_F(DialogScene, PaintedDraggedByItsTitleBarAndClosedFromTheKeyboard)
{
    test::GlTestWindow& window = scene.Window();
    UI::Handle<UI::Dialog> dialog = OpenDialog(60, 80);
    ASSERT_GT(dialog->GetTitleHeight(), 10);
    Frame();
    EXPECT_NE(window.Pixel(190, 125), kMagenta);  // the client area
    EXPECT_EQ(window.Pixel(20, 20), kMagenta);
    EXPECT_FALSE(window.SaveScreenshot("-painted").empty());

    // Grab the middle of the title bar and drag by (40, 30).
    const float titleY = 80 - 9 - dialog->GetTitleHeight() / 2;
    EXPECT_TRUE(scene.Xdotool({scene.MoveTo(150, titleY),
                               {"mousedown", "1"},
                               scene.MoveTo(190, titleY + 30),
                               {"mouseup", "1"}}));
    ASSERT_TRUE(scene.PumpUntil(
        [&] { return Manager().GetCapture() == nullptr && dialog->GetPosition().x != 60; }));
    EXPECT_EQ(dialog->GetPosition().x, 100);
    EXPECT_EQ(dialog->GetPosition().y, 110);
    EXPECT_EQ(Manager().GetFocus(), dialog.Get());
    Frame();
    EXPECT_EQ(window.Pixel(70, 90), kMagenta);  // where it was and no longer is
    EXPECT_NE(window.Pixel(230, 155), kMagenta);
    EXPECT_FALSE(window.SaveScreenshot("-moved").empty());

    // The pointer is in the window, so the keys come here.
    EXPECT_TRUE(scene.Xdotool({{"key", "Escape"}}));
    ASSERT_TRUE(scene.PumpUntil([&] { return result != -1; }));
    EXPECT_EQ(result, UI::Dialog::kResultCancel);
    EXPECT_EQ(dialog->GetParent(), nullptr);
    Frame();
    EXPECT_EQ(window.Pixel(230, 155), kMagenta);

    // A second dialog takes the focus with a click and closes with Enter.
    result = -1;
    UI::Handle<UI::Dialog> second = OpenDialog(120, 140);
    EXPECT_TRUE(scene.Xdotool({scene.MoveTo(200, 180), {"click", "1"}}));
    ASSERT_TRUE(scene.PumpUntil([&] { return Manager().GetFocus() == second.Get(); }));
    EXPECT_TRUE(scene.Xdotool({{"key", "Return"}}));
    ASSERT_TRUE(scene.PumpUntil([&] { return result != -1; }));
    EXPECT_EQ(result, UI::Dialog::kResultOk);
    EXPECT_EQ(scene.Root().GetFirstChild(), nullptr);
}

}  // namespace
