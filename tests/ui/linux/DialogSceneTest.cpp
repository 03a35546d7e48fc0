// The toolkit end to end under the test's own Xvfb: X events through the X11 layer into the
// window manager, a dialog with static text painted by the GL renderer, dragged by its title
// bar and closed from the keyboard, with screenshots kept.
#include "tests/support/ChildProcess.h"
#include "tests/support/GlTestWindow.h"
#include "tests/support/XTestWindow.h"
#include "tests/support/XvfbServer.h"
#include "ui/Context.h"
#include "ui/Dialog.h"
#include "ui/DrawContext.h"
#include "ui/Text.h"
#include "ui/linux/LinuxGlyphRender.h"
#include "ui/linux/LinuxLayer.h"
#include "ui/linux/RenderOpenGL.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <cmath>

[[maybe_unused]] static testing::Environment* const kXvfb =
    testing::AddGlobalTestEnvironment(new test::XvfbEnvironment);

namespace {

constexpr uint32_t kWidth = 480, kHeight = 320;
constexpr uint32_t kMagenta = 0xFFFF00FF;  // the cleared background

class DialogScene : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window.Ok()) << window.Error();
        layer = std::make_unique<UI::LinuxLayer>(window.GetDisplay(), window.WindowId());
        context = std::make_unique<UI::Context>(layer.get(), [](UI::Context& c) {
            c.LoadBuiltinSprites();
            c.GetFontRegistry().CreateFont(
                "ui/font/main", UI::CreateLinuxGlyphRender("DejaVu Sans", 14, false), nullptr);
            c.GetFontRegistry().CreateFont(
                "ui/font/title", UI::CreateLinuxGlyphRender("DejaVu Sans", 18, true), nullptr);
        });
        render = UI::CreateRenderOpenGL(false, false);
        render->SetViewport(kWidth, kHeight);
        context->AttachRenderer(render.get());
        root = UI::Container::Create({context.get()});
        root->SetSize(kWidth, kHeight);
        Manager().SetRoot(root.Get());
    }
    void TearDown() override
    {
        root.Reset();
        if (context) context->AttachRenderer(nullptr);
        render.reset();
        context.reset();
        layer.reset();
    }

    UI::WindowManager& Manager() { return context->GetWindowManager(); }
    // A dialog at (x, y) with a title and two lines of static text; its result is recorded.
    UI::Handle<UI::Dialog> OpenDialog(float x, float y)
    {
        const UI::AllocationInfo alloc{context.get()};
        UI::Handle<UI::Dialog> dialog = UI::Dialog::Create(alloc, 260, 90);
        dialog->SetTitleFont(context->GetFontRegistry().Find("ui/font/title"));
        dialog->SetText(L"Dialog");
        dialog->SetPosition(x, y);
        dialog->AddChild(UI::Text::Create(alloc, L"Static text\nin two lines", 0, 16, 16));
        dialog->CloseCallback = [this](int r) { result = r; };
        root->AddChild(dialog);
        return dialog;
    }
    void Frame()
    {
        window.Clear(1, 0, 1);
        UI::DrawContext dc(*context);
        dc.BeginFrame();
        Manager().Paint(dc);
        dc.EndFrame();
    }
    // Runs xdotool with the arguments, serving the window's events meanwhile.
    void Xdotool(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess tool(argv);
        EXPECT_EQ(tool.Wait([this] { Pump(); }), 0);
    }
    void Pump()
    {
        test::PumpXEvents(window.GetDisplay(),
                          [this](const XEvent& e) { layer->ProcessEvent(Manager(), e); });
    }
    bool PumpUntil(const std::function<bool()>& done)
    {
        return test::PumpXEvents(
            window.GetDisplay(), [this](const XEvent& e) { layer->ProcessEvent(Manager(), e); },
            done, std::chrono::seconds(30));
    }
    std::string At(float v) { return std::to_string(int(std::lround(v))); }

    test::GlTestWindow window{kWidth, kHeight};
    std::unique_ptr<UI::LinuxLayer> layer;
    std::unique_ptr<UI::Context> context;
    std::unique_ptr<UI::IRender> render;
    UI::Handle<UI::Container> root;
    int result = -1;
};

TEST_F(DialogScene, PaintedDraggedByItsTitleBarAndClosedFromTheKeyboard)
{
    UI::Handle<UI::Dialog> dialog = OpenDialog(60, 80);
    ASSERT_GT(dialog->GetTitleHeight(), 10);
    Frame();
    EXPECT_NE(window.Pixel(190, 125), kMagenta);  // the client area
    EXPECT_EQ(window.Pixel(20, 20), kMagenta);
    EXPECT_FALSE(window.SaveScreenshot("-painted").empty());

    // Grab the middle of the title bar and drag by (40, 30).
    const float titleY = 80 - 9 - dialog->GetTitleHeight() / 2;
    Xdotool({"mousemove", "--window", window.WindowArgument(), "150", At(titleY), "mousedown", "1",
             "mousemove", "--window", window.WindowArgument(), "190", At(titleY + 30), "mouseup",
             "1"});
    ASSERT_TRUE(PumpUntil(
        [&] { return Manager().GetCapture() == nullptr && dialog->GetPosition().x != 60; }));
    EXPECT_EQ(dialog->GetPosition().x, 100);
    EXPECT_EQ(dialog->GetPosition().y, 110);
    EXPECT_EQ(Manager().GetFocus(), dialog.Get());
    Frame();
    EXPECT_EQ(window.Pixel(70, 90), kMagenta);  // where it was and no longer is
    EXPECT_NE(window.Pixel(230, 155), kMagenta);
    EXPECT_FALSE(window.SaveScreenshot("-moved").empty());

    // The pointer is in the window, so the keys come here.
    Xdotool({"key", "Escape"});
    ASSERT_TRUE(PumpUntil([&] { return result != -1; }));
    EXPECT_EQ(result, UI::Dialog::kResultCancel);
    EXPECT_EQ(dialog->GetParent(), nullptr);
    Frame();
    EXPECT_EQ(window.Pixel(230, 155), kMagenta);

    // A second dialog takes the focus with a click and closes with Enter.
    result = -1;
    UI::Handle<UI::Dialog> second = OpenDialog(120, 140);
    Xdotool({"mousemove", "--window", window.WindowArgument(), "200", "180", "click", "1"});
    ASSERT_TRUE(PumpUntil([&] { return Manager().GetFocus() == second.Get(); }));
    Xdotool({"key", "Return"});
    ASSERT_TRUE(PumpUntil([&] { return result != -1; }));
    EXPECT_EQ(result, UI::Dialog::kResultOk);
    EXPECT_EQ(root->GetFirstChild(), nullptr);
}

}  // namespace
