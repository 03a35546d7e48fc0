/*
 * Drives a UI::Dialog through the window manager of a test context, as a real program would. The
 * fixture places a 200 x 100 dialog at (50, 60) inside a recording root, and the root's key and
 * mouse handlers append lines to log. Each test sends events through wm.OnMouse and wm.OnKey, then
 * reads back borders, position, focus, capture, the painted quads or the close result. Several
 * tests loop over cases against the same fixture, so each case first resets the state it depends
 * on, such as the position.
 */
#include "ui/Dialog.h"

#include "tests/support/RecordingContainer.h"
#include "tests/support/UiTestContext.h"
#include "ui/ColorTable.h"
#include "ui/DrawContext.h"
#include "ui/KeyCodes.h"

#include <gtest/gtest.h>

namespace {

using test::RecordingContainer;
using UI::Dialog;
using UI::Handle;

// A 400 x 300 root with a 200 x 100 dialog at (50, 60).
class DialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The root covers the whole 400 x 300 window, so every press lands on it or on one of its
        // children.
        root = RecordingContainer::Create(ui.Context(), "root", log, {0, 0, 400, 300});
        dialog = Dialog::Create({&ui.Context()}, 200, 100);
        dialog->SetPosition(50, 60);
        root->AddChild(dialog);
        wm.SetRoot(root.Get());
    }
    Handle<RecordingContainer> AddChild(const std::string& name, UI::Rect client)
    {
        auto child = RecordingContainer::Create(ui.Context(), name, log, client);
        dialog->AddChild(child);
        return child;
    }
    // Each call registers a new 22-pixel font under the same name, giving the dialog a fresh title
    // font each time.
    UI::Font* TitleFont22()
    {
        return ui.Context().GetFontRegistry().CreateFont(
            "test/title22", std::make_shared<test::FixedGlyphRender>(22), nullptr);
    }

    test::EventLog log;  // first: it outlives every container
    test::UiTestContext ui;
    // A reference into ui; it is valid because ui is declared, and so constructed, before it.
    UI::WindowManager& wm = ui.Context().GetWindowManager();
    Handle<RecordingContainer> root;
    Handle<Dialog> dialog;
};

TEST_F(DialogTest, TheTitleBarIsTheTopBorderBeyondTheTitleSpritesMargin)
{
    // With the main font the title height is 0, and each border is 9.
    EXPECT_EQ(dialog->GetBorderTop(), 9);
    EXPECT_EQ(dialog->GetBorderLeft(), 9);
    EXPECT_EQ(dialog->GetBorderBottom(), 9);
    EXPECT_EQ(dialog->GetTitleHeight(), 0);
    EXPECT_EQ(dialog->GetSize().x, 200);
    EXPECT_EQ(dialog->GetTitleFont(), ui.Font("ui/font/main"));

    dialog->SetTitleFont(TitleFont22());
    // 9 + 22 = 31: the title height is added on top of the frame's top margin, while the client
    // size stays 100 high.
    EXPECT_EQ(dialog->GetBorderTop(), 31);
    EXPECT_EQ(dialog->GetTitleHeight(), 22);
    EXPECT_EQ(dialog->GetBorderRight(), 9);
    EXPECT_EQ(dialog->GetSize().y, 100);
    dialog->SetTitleFont(TitleFont22());  // each call adds the height again
    // 31 + 22 = 53.
    EXPECT_EQ(dialog->GetBorderTop(), 53);
}

TEST_F(DialogTest, EnterAndEscapeCloseWithTheirResults)
{
    const struct Case {
        int key;
        bool callback;
        // A result of -1 means the close callback never ran.
        int result;
    } cases[] = {
        {UI::kKeyEscape, true, Dialog::kResultCancel},
        {UI::kKeyEnter, true, Dialog::kResultOk},
        {UI::kKeyEscape, false, -1},
    };
    for (const Case& c : cases) {
        bool destroyed = false;
        {
            // Probe sets the flag from its protected destructor, so the test can see when the last
            // handle goes away.
            struct Probe : Dialog {
                Probe(const UI::AllocationInfo& alloc, bool& gone) : Dialog(alloc), gone_(gone) {}
                bool& gone_;

            protected:
                ~Probe() override { gone_ = true; }
            };
            auto probe = UI::MakeHandle<Probe>(UI::AllocationInfo{&ui.Context()}, destroyed);
            root->AddChild(probe);
            wm.SetFocus(probe.Get());
            int result = -1;
            // Without a callback, the case checks only that the dialog still closes and goes away.
            if (c.callback) probe->CloseCallback = [&](int r) { result = r; };
            // From here on, removing the probe from the root is what destroys it.
            probe.Reset();  // only the root holds it now
            // The key goes to the focused probe, which handles it by closing.
            EXPECT_TRUE(wm.OnKey(c.key, 0, UI::kKeyEventDown)) << c.key;
            EXPECT_EQ(result, c.result) << c.key;
        }
        EXPECT_TRUE(destroyed) << c.key;
        // The fixture dialog is the root's last child again, so the probe was removed, and closing
        // also cleared the focus.
        EXPECT_EQ(root->GetLastChild(), dialog.Get()) << c.key;
        EXPECT_EQ(wm.GetFocus(), nullptr);
    }
}

TEST_F(DialogTest, ALeftDragAnywhereNoChildTakesMovesIt)
{
    const struct Case {
        const char* name;
        float pressX, pressY;  // window pixels
        bool movable;
        UI::Vec2 expected;
    } cases[] = {
        {"client area", 100, 100, true, {65, 56}},
        {"title bar", 100, 55, true, {65, 56}},
        {"not movable", 100, 100, false, {50, 60}},
    };
    for (const Case& c : cases) {
        // Each case restarts from the same position, because the previous case moved the dialog.
        dialog->SetPosition(50, 60);
        dialog->SetMovable(c.movable);
        wm.OnMouse(UI::kMouseLeftDown, c.pressX, c.pressY, 0);
        // The press focuses the dialog even when it cannot be moved.
        EXPECT_EQ(wm.GetFocus(), dialog.Get()) << c.name;
        wm.OnMouse(UI::kMouseMove, c.pressX + 7, c.pressY - 1, 0);
        wm.OnMouse(UI::kMouseMove, c.pressX + 15, c.pressY - 4, 0);
        wm.OnMouse(UI::kMouseLeftUp, c.pressX + 15, c.pressY - 4, 0);
        // The position follows the total offset from the press: 50 + 15 = 65 and 60 - 4 = 56.
        EXPECT_EQ(dialog->GetPosition().x, c.expected.x) << c.name;
        EXPECT_EQ(dialog->GetPosition().y, c.expected.y) << c.name;
        // The release ends the drag capture, so no capture is left behind.
        EXPECT_EQ(wm.GetCapture(), nullptr) << c.name;
        EXPECT_EQ(wm.GetCaptureCount(), 0) << c.name;
    }
}

TEST_F(DialogTest, APressAChildHandlesDoesNotMoveTheDialog)
{
    // Client (10, 10) puts the button at window (60, 70) to (110, 90), so the press at (70, 75)
    // lands on it.
    auto button = AddChild("button", {10, 10, 50, 20});
    button->handlesDown = true;
    wm.OnMouse(UI::kMouseLeftDown, 70, 75, 0);
    wm.OnMouse(UI::kMouseMove, 90, 95, 0);
    wm.OnMouse(UI::kMouseLeftUp, 90, 95, 0);
    EXPECT_EQ(dialog->GetPosition().x, 50);
    // Because the child took the press, the dialog neither moved nor took the focus.
    EXPECT_EQ(wm.GetFocus(), nullptr);
}

TEST_F(DialogTest, TabUpAndDownMoveTheFocusBetweenUsableChildren)
{
    auto first = AddChild("first", {});
    auto hidden = AddChild("hidden", {});
    auto second = AddChild("second", {});
    auto disabled = AddChild("disabled", {});
    // The hidden and disabled children are skipped by every step below.
    hidden->SetVisible(false);
    disabled->SetEnabled(false);
    const struct Step {
        UI::Container* focus;
        int key;
        UI::Container* expected;
    } steps[] = {
        {dialog.Get(), UI::kKeyTab, dialog.Get()},  // the dialog itself: nothing
        {first.Get(), UI::kKeyTab, second.Get()},
        {second.Get(), UI::kKeyTab, first.Get()},    // wraps to the first usable child
        {second.Get(), UI::kKeyDown, second.Get()},  // no wrap
        {second.Get(), UI::kKeyUp, first.Get()},
        {first.Get(), UI::kKeyUp, first.Get()},
        {first.Get(), UI::kKeyDown, second.Get()},
    };
    for (const Step& step : steps) {
        wm.SetFocus(step.focus);
        // Every step is handled, even those that leave the focus where it was.
        EXPECT_TRUE(wm.OnKey(step.key, 0, UI::kKeyEventDown));
        EXPECT_EQ(wm.GetFocus(), step.expected) << step.key;
    }
    wm.SetFocus(first.Get());
    // 'A' is 65; the dialog does not handle it, so it bubbles to the root, which logs it with no
    // modifiers.
    EXPECT_FALSE(wm.OnKey('A', 0, UI::kKeyEventDown));  // other keys go on to the root
    EXPECT_EQ(log.back(), "root key 65 m0");
}

TEST_F(DialogTest, TheCaptionShowsWhetherTheFocusIsInside)
{
    dialog->SetTitleFont(TitleFont22());
    dialog->SetText(L"Settings");
    auto child = AddChild("child", {});
    const uint32_t fontTexture = dialog->GetTitleFont()->GetTexture();
    const int title = ui.Atlas().Find("ui/title");
    const int frame = ui.Atlas().Find("ui/dialog");
    // Repaints the whole window, then reads the caption colour from the glyphs on the title font's
    // texture. It tells the title sprite from the frame sprite by the quad index of the 200 x 22
    // band above the client area, at y = 60 - 22.
    auto paint = [&](uint32_t& captionColor, int& titleSprite) {
        ui.render.ClearDrawing();
        UI::DrawContext dc(ui.Context());
        dc.BeginFrame();
        wm.Paint(dc);
        captionColor = 0;
        titleSprite = -1;
        for (const auto& q : ui.render.quads) {
            if (q.slot == fontTexture) captionColor = q.color;
            // The title background: the stretched quad above the client area.
            if (q.rect.x == 50 && q.rect.y == 60 - 22 && q.rect.width == 200 && q.rect.height == 22)
                titleSprite = q.index == ui.Atlas().GetSprite(title).firstRect ? title : frame;
        }
    };
    const struct Case {
        const char* name;
        UI::Container* focus;
        const char* color;
        int sprite;
    } cases[] = {
        {"a child has the focus", child.Get(), "titleActive", title},
        {"the dialog has the focus", dialog.Get(), "titleActive", title},
        {"the focus is outside", root.Get(), "titleNormal", frame},
        {"nothing has the focus", nullptr, "titleNormal", frame},
    };
    for (const Case& c : cases) {
        wm.SetFocus(c.focus);
        uint32_t color = 0;
        int sprite = -1;
        paint(color, sprite);
        EXPECT_EQ(color, UI::ColorTable[c.color]) << c.name;
        EXPECT_EQ(sprite, c.sprite) << c.name;
    }
}

TEST_F(DialogTest, ACloseCallbackThatDropsTheOwnersHandleIsSafe)
{
    Handle<Dialog> owned = Dialog::Create({&ui.Context()}, 10, 10);
    root->AddChild(owned);
    int result = -1;
    owned->CloseCallback = [&](int r) {
        result = r;
        owned.Reset();
    };
    // The pointer is taken first, because the callback empties owned while Close is still running.
    Dialog* raw = owned.Get();
    raw->Close(7);
    EXPECT_EQ(result, 7);
    // The owned dialog has left the root, and Close finished after its last outside handle was
    // dropped.
    EXPECT_EQ(root->GetLastChild(), dialog.Get());
}

}  // namespace
