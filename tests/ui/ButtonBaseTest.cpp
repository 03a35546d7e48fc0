/*
 * Tests ButtonBase through an ImageButton subclass that logs each state it enters as a digit and
 * counts its clicks. The fixture builds a 400x300 root holding one "ui/button" button at (20, 20)
 * and counts the click, release and press callbacks. Mouse sends an event through the window
 * manager at a point inside or outside the button. The tests check the state sequences of mouse
 * steps, client coordinates for the press callback, keyboard clicks under focus, buttons destroyed
 * by their own click or release, and ImageButton::Create.
 */
#include "ui/ButtonBase.h"

#include "tests/support/UiTestContext.h"
#include "ui/ImageButton.h"
#include "ui/KeyCodes.h"

#include <gtest/gtest.h>

namespace {

using UI::ButtonBase;
using UI::Handle;

// An image button that writes each state it enters as a digit.
class LoggingButton : public UI::ImageButton {
public:
    using ImageButton::ImageButton;
    void OnStateChanged(State state) override
    {
        ImageButton::OnStateChanged(state);
        // One character per state, '0' plus its value, so the click case's move, press and release
        // read as "121".
        states += char('0' + state);
    }
    void OnClick() override
    {
        ++clicks;
        // onClick lets a test act inside the click, such as destroying the button.
        if (onClick) onClick();
    }
    std::string states;
    int clicks = 0;
    std::function<void()> onClick;

protected:
    ~LoggingButton() override = default;
};

// A "ui/button" image button: client (20, 20) to (116, 26), borders 6 around it.
class ButtonBaseTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = UI::Container::Create({&ui.Context()});
        root->SetSize(400, 300);
        button = UI::MakeHandle<LoggingButton>(UI::AllocationInfo{&ui.Context()});
        button->SetSprite(ui.Atlas().Find("ui/button"), 0, UI::Window::kAllFromSprite);
        button->SetPosition(20, 20);
        root->AddChild(button);
        wm.SetRoot(root.Get());
        button->ClickCallback = [this] { ++clickCallbacks; };
        button->ReleaseCallback = [this](float, float) { ++releases; };
        button->PressCallback = [this](float x, float y) {
            presses.push_back(std::to_string(int(x)) + "," + std::to_string(int(y)));
        };
    }
    bool Mouse(int type, bool inside)
    {
        // (50, 22) is 30 right and 2 down from the button's corner at (20, 20); (300, 200) is
        // outside the button but inside the 400x300 root.
        return wm.OnMouse(type, inside ? 50.0f : 300.0f, inside ? 22.0f : 200.0f, 0);
    }

    test::UiTestContext ui;
    UI::WindowManager& wm = ui.Context().GetWindowManager();
    Handle<UI::Container> root;
    Handle<LoggingButton> button;
    int clickCallbacks = 0;
    int releases = 0;
    std::vector<std::string> presses;
};

TEST_F(ButtonBaseTest, MouseEventsFollowTheStateTable)
{
    enum Step {
        kDownIn,
        kDoubleIn,
        kUpIn,
        kUpOut,
        kMoveIn,
        kMoveOut,
        kRightDown,
        kRightUp,
        kDisable,
        kEnable
    };
    const struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* states;
        int clicks, releases;
    } cases[] = {
        {"click", {kMoveIn, kDownIn, kUpIn}, "121", 1, 1},
        {"press inside, release outside", {kDownIn, kMoveOut, kUpOut}, "20", 0, 1},
        {"out and back in", {kDownIn, kMoveOut, kMoveIn, kUpIn}, "2021", 1, 1},
        {"double click", {kDownIn, kUpIn, kDoubleIn, kUpIn}, "2121", 2, 2},
        {"right button", {kMoveIn, kRightDown, kRightUp}, "1", 0, 0},
        {"hover and leave", {kMoveIn, kMoveOut}, "10", 0, 0},
        {"disabled while pressed", {kDownIn, kDisable, kUpIn, kEnable}, "21030", 0, 1},
    };
    for (const Case& c : cases) {
        // SetUp runs again to give each case a fresh root and button. It does not reset the
        // counters, so they are zeroed at the end of the loop.
        SetUp();
        for (Step step : c.steps) {
            switch (step) {
            case kDownIn:
                // Only the presses check what OnMouse returns; the results of the other steps are
                // not tested.
                EXPECT_TRUE(Mouse(UI::kMouseLeftDown, true)) << c.name;
                break;
            case kDoubleIn:
                Mouse(UI::kMouseLeftDoubleClick, true);
                break;
            case kUpIn:
                Mouse(UI::kMouseLeftUp, true);
                break;
            case kUpOut:
                Mouse(UI::kMouseLeftUp, false);
                break;
            case kMoveIn:
                Mouse(UI::kMouseMove, true);
                break;
            case kMoveOut:
                Mouse(UI::kMouseMove, false);
                break;
            case kRightDown:
                EXPECT_TRUE(Mouse(UI::kMouseRightDown, true)) << c.name;
                break;
            case kRightUp:
                Mouse(UI::kMouseRightUp, true);
                break;
            case kDisable:
                button->SetEnabled(false);
                break;
            case kEnable:
                button->SetEnabled(true);
                break;
            }
        }
        EXPECT_EQ(button->states, c.states) << c.name;
        EXPECT_EQ(button->clicks, c.clicks) << c.name;
        EXPECT_EQ(clickCallbacks, c.clicks) << c.name;
        EXPECT_EQ(releases, c.releases) << c.name;
        // The background frame shown must match the state the button ended in.
        EXPECT_EQ(button->GetFrame(UI::Window::kBackgroundLayer), button->GetState()) << c.name;
        // No case may leave the mouse captured, not even a release outside or a disable while
        // pressed.
        EXPECT_EQ(wm.GetCapture(), nullptr) << c.name;
        clickCallbacks = releases = 0;
    }
}

TEST_F(ButtonBaseTest, ThePressCallbackGetsClientCoordinates)
{
    Mouse(UI::kMouseLeftDown, true);
    // The press at (50, 22) minus the button's position (20, 20) gives client coordinates 30,2.
    EXPECT_EQ(presses, std::vector<std::string>{"30,2"});
    EXPECT_EQ(wm.GetFocus(), nullptr);  // not focusable
}

TEST_F(ButtonBaseTest, AFocusableButtonTakesTheFocusAndClicksOnReturnOrSpace)
{
    const struct Case {
        int key;
        bool focused, handled;
        int clicks;
    } cases[] = {
        {UI::kKeyEnter, true, true, 1},   {UI::kKeySpace, true, true, 1},
        {UI::kKeyEnter, false, true, 0},  {UI::kKeyA, true, false, 0},
        {UI::kKeyEscape, true, false, 0},
    };
    for (const Case& c : cases) {
        button->clicks = 0;
        button->SetFocusable(true);
        wm.SetFocus(c.focused ? button.Get() : nullptr);
        // Enter without focus is still reported as handled but gives no click; keys other than
        // Enter and Space are not handled.
        EXPECT_EQ(button->OnKeyDown(c.key, 0), c.handled) << c.key;
        EXPECT_EQ(button->clicks, c.clicks) << c.key;
    }

    wm.SetFocus(nullptr);
    Mouse(UI::kMouseLeftDown, true);
    Mouse(UI::kMouseLeftUp, true);
    // A mouse click gives a focusable button the focus, and making it unfocusable takes the focus
    // away.
    EXPECT_EQ(wm.GetFocus(), button.Get());
    button->SetFocusable(false);
    EXPECT_EQ(wm.GetFocus(), nullptr);
}

TEST_F(ButtonBaseTest, AButtonDestroyedByItsClickIsNotTouchedAgain)
{
    // Destroyed inside OnClick: no click callback.
    button->onClick = [this] {
        button->RemoveFromParent();
        button.Reset();
    };
    // The raw pointer is needed because the handle is reset during the call.
    LoggingButton* raw = button.Get();
    raw->Click();
    EXPECT_FALSE(button);
    EXPECT_EQ(clickCallbacks, 0);

    // Destroyed by the click callback of a real click.
    SetUp();
    button->ClickCallback = [this] {
        ++clickCallbacks;
        button->RemoveFromParent();
        button.Reset();
    };
    Mouse(UI::kMouseLeftDown, true);
    Mouse(UI::kMouseLeftUp, true);
    EXPECT_FALSE(button);
    EXPECT_EQ(clickCallbacks, 1);
    // A later move must not reach the destroyed button.
    Mouse(UI::kMouseMove, true);
}

TEST_F(ButtonBaseTest, ADestroyingReleaseCallbackPreventsTheClick)
{
    // Called directly: the window manager would hold the button through its release.
    button->ReleaseCallback = [this](float, float) {
        button->RemoveFromParent();
        button.Reset();
    };
    LoggingButton* raw = button.Get();
    // Button 1 goes down and up at client (5, 5); the release callback destroys the button before
    // any click could run.
    raw->OnMouseDown(UI::Container::kClientRegion, 1, 1, 5, 5);
    raw->OnMouseUp(UI::Container::kClientRegion, 1, false, 5, 5);
    EXPECT_FALSE(button);
    EXPECT_EQ(clickCallbacks, 0);
}

TEST_F(ButtonBaseTest, ImageButtonCreateTakesTheSpritesSize)
{
    auto arrow = UI::ImageButton::Create({&ui.Context()}, "ui/scroll_up", 3, 4);
    EXPECT_EQ(arrow->GetPosition().x, 3);
    EXPECT_EQ(arrow->GetPosition().y, 4);
    // The size, 9 by 8, comes from the "ui/scroll_up" sprite, not from the arguments.
    EXPECT_EQ(arrow->GetSize().x, 9);
    EXPECT_EQ(arrow->GetSize().y, 8);
    EXPECT_EQ(arrow->GetCursor(0, 0), 1);
    auto bare = UI::ImageButton::Create({&ui.Context()}, nullptr, 0, 0);
    // With no sprite name, no background sprite is set and the layer reads -1.
    EXPECT_EQ(bare->GetSprite(UI::Window::kBackgroundLayer), -1);
}

}  // namespace
