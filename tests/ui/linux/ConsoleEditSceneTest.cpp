// An edit and a console under the test's own Xvfb, driven like a user would: text typed with
// xdotool arrives through the X11 layer's input method, Enter runs a console command, and the
// clipboard is traded with xclip in both directions. Screenshots are kept.
#include "tests/support/GlScene.h"
#include "tests/support/XclipOwner.h"
#include "tests/support/XvfbServer.h"
#include "ui/Console.h"
#include "ui/ConsoleBuffer.h"
#include "ui/ConsoleHistory.h"
#include "ui/Edit.h"
#include "ui/linux/LinuxGlyphRender.h"

#include <algorithm>
#include <gtest/gtest.h>

[[maybe_unused]] static testing::Environment* const kXvfb =
    testing::AddGlobalTestEnvironment(new test::XvfbEnvironment);

namespace {

constexpr uint32_t kWidth = 480, kHeight = 320;
constexpr uint32_t kPalette[] = {0xFFFFFFFF, 0xFF80FF80};  // commands white, answers green

void LoadArtAndFonts(UI::Context& c)
{
    c.LoadBuiltinSprites();
    UI::FontRegistry& fonts = c.GetFontRegistry();
    fonts.CreateFont("ui/font/main", UI::CreateLinuxGlyphRender("DejaVu Sans", 14, false), nullptr);
    fonts.CreateFont("ui/font/fixed", UI::CreateLinuxGlyphRender("DejaVu Sans Mono", 13, false),
                     nullptr);
}

class ConsoleEditScene : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene.Ok()) << scene.Error();
        edit = UI::Edit::Create(scene.Alloc(), 20, 30, 300);
        edit->SetTag(L"server address");
        scene.Root().AddChild(edit);
        console = UI::Console::Create(scene.Alloc(), &buffer, 20, 90, 440, 210);
        console->SetFont(scene.Context().GetFontRegistry().Find("ui/font/fixed"));
        console->SetPalette(kPalette, std::size(kPalette));
        console->SetHistory(&history);
        console->InputHook = [this](const std::wstring& line) {
            commands.push_back(line);
            buffer.AddText(1, L"ran " + line);
        };
        scene.Root().AddChild(console);
        buffer.AddText(1, L"Console ready");
    }
    void TearDown() override
    {
        console.Reset();
        edit.Reset();
    }

    UI::Edit& ConsoleEdit() { return *console->GetEdit(); }
    // Clicks at (x, y) of the window and waits until the focus is on the expected widget.
    bool Click(float x, float y, UI::Container* focus)
    {
        return scene.Xdotool({scene.MoveTo(x, y), {"click", "1"}}) &&
               scene.PumpUntil([&] { return scene.Manager().GetFocus() == focus; });
    }
    bool Keys(std::vector<std::string> keys)
    {
        keys.insert(keys.begin(), "key");
        return scene.Xdotool({keys});
    }
    bool Type(const std::string& text) { return scene.Xdotool({{"type", "--delay", "20", text}}); }
    bool WaitForText(UI::Edit& e, const std::wstring& text)
    {
        return scene.PumpUntil([&] { return e.GetText() == text; });
    }
    // A third of a second of frames, so that the console follows and the caret shows, then a
    // screenshot; true when the edit's text is painted in a light colour.
    bool PaintAndKeep(const std::string& suffix)
    {
        for (int i = 0; i < 20; ++i) scene.Manager().Tick(1.0f / 60);
        scene.Frame(0.1f, 0.1f, 0.12f);
        const std::vector<uint8_t> text = scene.Window().ReadPixels(20, 30, 120, 14);
        EXPECT_FALSE(scene.Window().SaveScreenshot(suffix).empty());
        return std::any_of(text.begin(), text.end(), [](uint8_t v) { return v > 150; });
    }
    std::vector<std::wstring> Lines() const
    {
        std::vector<std::wstring> lines;
        for (uint32_t i = 0; i < buffer.LineCount(); ++i) lines.emplace_back(buffer.LineText(i));
        return lines;
    }

    UI::ConsoleBuffer buffer{100, 1000};
    UI::ConsoleHistoryDefault history{50};
    std::vector<std::wstring> commands;
    test::GlScene scene{kWidth, kHeight, LoadArtAndFonts};
    UI::Handle<UI::Edit> edit;
    UI::Handle<UI::Console> console;
};

TEST_F(ConsoleEditScene, TypedTextGoesToTheFocusedLineAndEnterRunsTheCommand)
{
    ASSERT_TRUE(Click(60, 36, edit.Get()));
    ASSERT_TRUE(Type("Hello, world"));
    ASSERT_TRUE(WaitForText(*edit, L"Hello, world"));
    ASSERT_TRUE(Keys({"ctrl+a"}));
    ASSERT_TRUE(Type("10.0.0.7:27072"));
    ASSERT_TRUE(WaitForText(*edit, L"10.0.0.7:27072"));
    ASSERT_TRUE(Keys({"Home", "shift+Right", "shift+Right", "Delete"}));
    ASSERT_TRUE(WaitForText(*edit, L".0.0.7:27072"));

    // A press anywhere in the console focuses its line; the backquote never stays.
    ASSERT_TRUE(Click(200, 150, &ConsoleEdit()));
    ASSERT_TRUE(Type("sta`tus"));
    ASSERT_TRUE(WaitForText(ConsoleEdit(), L"status"));
    ASSERT_TRUE(Keys({"Return"}));
    ASSERT_TRUE(scene.PumpUntil([&] { return !commands.empty(); }));
    EXPECT_EQ(commands, std::vector<std::wstring>{L"status"});
    EXPECT_EQ(ConsoleEdit().GetText(), L"");
    EXPECT_EQ(Lines(),
              (std::vector<std::wstring>{L"", L"Console ready", L"> status", L"ran status"}));

    // Up brings the command back; Escape empties the line.
    ASSERT_TRUE(Keys({"Up"}));
    ASSERT_TRUE(WaitForText(ConsoleEdit(), L"status"));
    EXPECT_TRUE(PaintAndKeep("-typed"));
    ASSERT_TRUE(Keys({"Escape"}));
    ASSERT_TRUE(WaitForText(ConsoleEdit(), L""));
}

TEST_F(ConsoleEditScene, TheClipboardIsTradedWithOtherProgramsThroughXclip)
{
    edit->SetText(L"copy me \u00E9");
    ASSERT_TRUE(Click(60, 36, edit.Get()));
    ASSERT_TRUE(Keys({"ctrl+a", "ctrl+c"}));
    ASSERT_TRUE(scene.PumpUntil([&] { return scene.OwnsClipboard(); }));
    std::string copied;
    EXPECT_EQ(scene.Run({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"}, &copied),
              0);
    EXPECT_EQ(copied, "copy me \xC3\xA9");

    // Another program takes the clipboard; both lines paste its text.
    test::XclipOwner owner(scene.Window().GetDisplay(),
                           "Gr\xC3\xBC\xC3\x9F"
                           "e aus xclip",
                           "UTF8_STRING", 2);
    ASSERT_TRUE(owner.Owns());
    ASSERT_TRUE(Click(200, 150, &ConsoleEdit()));
    ASSERT_TRUE(Keys({"ctrl+v"}));
    ASSERT_TRUE(WaitForText(ConsoleEdit(), L"Gr\u00FC\u00DFe aus xclip"));
    ASSERT_TRUE(Click(60, 36, edit.Get()));
    ASSERT_TRUE(Keys({"ctrl+a", "shift+Insert"}));
    ASSERT_TRUE(WaitForText(*edit, L"Gr\u00FC\u00DFe aus xclip"));
    EXPECT_TRUE(PaintAndKeep("-pasted"));

    ASSERT_TRUE(Click(200, 150, &ConsoleEdit()));
    ASSERT_TRUE(Keys({"Return"}));
    ASSERT_TRUE(scene.PumpUntil([&] { return !commands.empty(); }));
    EXPECT_EQ(commands, std::vector<std::wstring>{L"Gr\u00FC\u00DFe aus xclip"});
}

}  // namespace
