/*
 * Tests how UI::WindowManager routes mouse and key events, focus, capture, hover, cursor,
 * painting, ticks and drag-and-drop through a tree of containers. The fixture builds root, panel
 * and button as RecordingContainers, each appending the events it receives to the shared log.
 * Flags such as handlesDown or acceptsDrag decide whether a container handles an event, and Take
 * empties the log so each check sees only its own steps. Logged coordinates are local to the
 * receiver, so a pointer at (115, 65) is (15, 15) in the panel and (5, 5) in the button. DragTest
 * adds a sibling and makes a press on the button start a drag.
 */
#include "ui/WindowManager.h"

#include "tests/support/RecordingContainer.h"
#include "tests/support/UiTestContext.h"
#include "ui/DrawContext.h"

#include <gtest/gtest.h>

namespace {

using test::EventLog;
using test::RecordingContainer;
using UI::Handle;

// Window 300 x 200 with the root at (0, 0); a panel at (100, 50) of 100 x 100 with a button
// at (10, 10) of 30 x 20 inside it.
class WindowManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = Make("root", {0, 0, 300, 200});
        panel = Make("panel", {100, 50, 100, 100});
        button = Make("button", {10, 10, 30, 20});
        root->AddChild(panel);
        panel->AddChild(button);
        wm.SetRoot(root.Get());
        // Discards the events logged while the tree was built and handed to the manager.
        Take();
    }
    Handle<RecordingContainer> Make(const std::string& name, UI::Rect client)
    {
        return RecordingContainer::Create(ui.Context(), name, log, client);
    }
    EventLog Take() { return std::exchange(log, {}); }
    bool Mouse(int type, float x, float y, int wheel = 0) { return wm.OnMouse(type, x, y, wheel); }

    EventLog log;  // first: containers the manager still holds log until the context goes
    test::UiTestContext ui;
    // This is a reference into ui, so ui must be declared, and therefore constructed, before it.
    UI::WindowManager& wm = ui.Context().GetWindowManager();
    Handle<RecordingContainer> root, panel, button;
};

TEST_F(WindowManagerTest, EventsBubbleFromTheDeepestContainerUpToOneThatHandlesThem)
{
    // Only the panel handles presses, so the press at the button bubbles up and stops there. The
    // handler becomes the hover and is told it entered.
    panel->handlesDown = true;
    EXPECT_TRUE(Mouse(UI::kMouseLeftDown, 115, 65));
    EXPECT_EQ(Take(), (EventLog{"button down r4 b1 c1 5,5", "panel down r4 b1 c1 15,15",
                                "panel enter r4 15,15"}));
    // Nobody handles the wheel, so it runs up to the root and returns false, and the panel then
    // gets a leave.
    EXPECT_FALSE(Mouse(UI::kMouseWheel, 115, 65, -1));
    EXPECT_EQ(Take(), (EventLog{"button wheel r4 5,5 -1", "panel wheel r4 15,15 -1",
                                "root wheel r4 115,65 -1", "panel leave"}));
}

TEST_F(WindowManagerTest, HiddenDisabledAndPopupChildrenAreNotHit)
{
    const struct Case {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"hidden", [&] { button->SetVisible(false); }},
        {"disabled", [&] { button->SetEnabled(false); }},
        {"parent disabled", [&] { panel->SetEnabled(false); }},
    };
    for (const Case& c : cases) {
        // Each case changes one flag, and the end of the loop restores all three before the next
        // case.
        c.change();
        Take();
        Mouse(UI::kMouseMove, 115, 65);
        const EventLog events = Take();
        // The button's move would be logged at 5,5 in its own coordinates, and it must be absent.
        EXPECT_TRUE(std::find(events.begin(), events.end(), "button move r4 5,5") == events.end())
            << c.name;
        button->SetVisible(true);
        button->SetEnabled(true);
        panel->SetEnabled(true);
    }
}

TEST_F(WindowManagerTest, AChildIsOnlyReachableInsideItsParentsOuterRectangle)
{
    // The button now spans window x 190 to 220, past the panel's right edge at 200.
    button->SetPosition(90, 10);  // sticks out of the panel to the right
    Take();
    // Only the root is hit, because the button lies outside the panel's rectangle.
    Mouse(UI::kMouseMove, 205, 65);  // on the button, outside the panel
    EXPECT_EQ(Take(), (EventLog{"root move r4 205,65"}));
    panel->SetBorders(0, 0, 10, 0);  // the panel's border now covers it
    Mouse(UI::kMouseMove, 205, 65);
    // The button is hit at 205 - 190 = 15 and the panel at 205 - 100 = 105.
    EXPECT_EQ(Take(),
              (EventLog{"button move r4 15,5", "panel move r5 105,15", "root move r4 205,65"}));
}

TEST_F(WindowManagerTest, HoverFollowsContainersThatHandleMoves)
{
    panel->handlesMove = true;
    button->handlesMove = true;
    const struct Step {
        float x, y;
        EventLog expected;
    } steps[] = {
        {105, 55, {"panel move r4 5,5", "panel enter r4 5,5"}},
        {106, 55, {"panel move r4 6,5"}},  // no second enter
        {115, 65, {"button move r4 5,5", "panel leave", "button enter r4 5,5"}},
        {150, 120, {"panel move r4 50,70", "button leave", "panel enter r4 50,70"}},
        {10, 10, {"root move r4 10,10", "panel leave"}},  // nobody handles it
    };
    // The hover is the deepest container under the pointer that handles moves. A change logs the
    // move, then leave for the old hover, then enter for the new one.
    for (const Step& step : steps) {
        Mouse(UI::kMouseMove, step.x, step.y);
        EXPECT_EQ(Take(), step.expected) << step.x << "," << step.y;
    }
    EXPECT_EQ(wm.GetHover(), nullptr);
}

// The button under a resting pointer moves, hides or scrolls away (a window resize lays the
// tree out anew): after the next tick the hover and the cursor are those of what lies under the
// pointer now, not those of the last real move.
TEST_F(WindowManagerTest, TheHoverFollowsTheRestingPointerAfterALayoutChange)
{
    button->handlesMove = true;
    button->cursor = 3;
    root->cursor = 1;
    // Makes the button the hover, with its cursor 3 current, before the layout changes.
    Mouse(UI::kMouseMove, 115, 65);
    ASSERT_EQ(wm.GetHover(), button.Get());
    const struct Case {
        const char* name;
        std::function<void()> change;
        bool hovered;
    } cases[] = {
        {"the button moves away", [&] { button->SetPosition(50, 50); }, false},
        {"it comes back", [&] { button->SetPosition(10, 10); }, true},
        {"the panel is hidden", [&] { panel->SetVisible(false); }, false},
        {"and shown again", [&] { panel->SetVisible(true); }, true},
        {"the button is disabled", [&] { button->SetEnabled(false); }, false},
        {"and enabled again", [&] { button->SetEnabled(true); }, true},
        {"the panel scrolls it away", [&] { panel->SetScrollOffset(0, 40); }, false},
        {"and back", [&] { panel->SetScrollOffset(0, 0); }, true},
        {"it shrinks away from the pointer", [&] { button->SetSize(4, 4); }, false},
        {"and grows back", [&] { button->SetSize(30, 20); }, true},
    };
    for (const Case& k : cases) {
        k.change();
        // The tick tests the last pointer position again, updating the hover and the cursor
        // without a real move.
        wm.Tick(0.02f);
        EXPECT_EQ(wm.GetHover() == button.Get(), k.hovered) << k.name;
        EXPECT_EQ(ui.system.cursors.back(), k.hovered ? 3 : 1) << k.name;
    }

    // Nothing changed: the pointer is not delivered again.
    Take();
    wm.Tick(0.02f);
    EXPECT_TRUE(Take().empty());
}

// While a button is held, a capture is taken or a drag is under way, only the pointer's own
// moves are delivered; before any mouse event there is no pointer to deliver.
TEST_F(WindowManagerTest, APressedOrUnknownPointerIsNotDeliveredAgain)
{
    button->handlesMove = true;
    // A layout change before any mouse event, which gives the tick no pointer position to test.
    button->SetSize(30, 22);
    Take();
    wm.Tick(0.02f);
    EXPECT_TRUE(Take().empty());  // no mouse event yet

    button->handlesDown = true;
    Mouse(UI::kMouseLeftDown, 115, 65);
    Take();
    // Moving the pressed button changes what lies under the pointer, but the tick stays quiet
    // while the press lasts.
    button->SetPosition(12, 12);
    Take();
    wm.Tick(0.02f);
    EXPECT_TRUE(Take().empty());
    Mouse(UI::kMouseLeftUp, 115, 65);
    Take();

    wm.SetCapture(button.Get());
    // The same holds while a capture is held.
    button->SetPosition(20, 20);
    Take();
    wm.Tick(0.02f);
    EXPECT_TRUE(Take().empty());
    // Balances the SetCapture above.
    wm.SetCapture(nullptr);
}

TEST_F(WindowManagerTest, TheCursorComesFromTheDeepestContainerWithAnOpinion)
{
    panel->cursor = 6;
    EXPECT_TRUE(Mouse(UI::kMouseCursorQuery, 115, 65));
    // Only one cursor is set, and it is the panel's 6 because the deeper button has none of its
    // own.
    EXPECT_EQ(ui.system.cursors, std::vector<int>{6});
    EXPECT_EQ(wm.GetHover(), nullptr);  // the query touches nothing else
    button->cursor = 3;
    Mouse(UI::kMouseCursorQuery, 115, 65);
    EXPECT_EQ(ui.system.cursors.back(), 3);
    // A query outside the root sets no cursor and returns false.
    EXPECT_FALSE(Mouse(UI::kMouseCursorQuery, 1000, 1000));  // outside: nothing, not even leave
    EXPECT_EQ(ui.system.cursors.size(), 2u);
}

TEST_F(WindowManagerTest, TheReleaseGoesToTheContainerThatTookThePress)
{
    button->handlesDown = true;
    Mouse(UI::kMouseLeftDown, 115, 65);
    Take();
    EXPECT_TRUE(Mouse(UI::kMouseLeftUp, 10, 190));  // over the root, outside the panel
    // The button gets the release in its own coordinates, though the pointer is over the root: 10
    // - 110 = -100 and 190 - 60 = 130.
    EXPECT_EQ(Take(), (EventLog{"button up r9 b1 -100,130"}));
    EXPECT_FALSE(Mouse(UI::kMouseLeftUp, 10, 190));  // nothing pressed any more
    EXPECT_TRUE(Take().empty());
}

TEST_F(WindowManagerTest, ASecondPressOfTheSameButtonKeepsTheFirstReceiver)
{
    button->handlesDown = true;
    panel->handlesDown = true;
    Mouse(UI::kMouseLeftDown, 115, 65);
    Mouse(UI::kMouseLeftDown, 150, 120);  // on the panel, without a release in between
    Take();
    Mouse(UI::kMouseLeftUp, 150, 120);
    // The panel would see 50,70; the button gets the release instead, at 40,60.
    EXPECT_EQ(Take(), (EventLog{"button up r9 b1 40,60"}));
}

TEST_F(WindowManagerTest, DoubleClicksReachTheHandlerWithTwoClicks)
{
    const struct Case {
        int type;
        int button;
        int clicks;
    } cases[] = {
        {UI::kMouseLeftDown, 1, 1},         {UI::kMouseRightDown, 2, 1},
        {UI::kMouseMiddleDown, 3, 1},       {UI::kMouseLeftDoubleClick, 1, 2},
        {UI::kMouseRightDoubleClick, 2, 2}, {UI::kMouseMiddleDoubleClick, 3, 2},
    };
    for (const Case& c : cases) {
        Mouse(c.type, 115, 65);
        // A double click arrives as a down with two clicks and the same button number as the
        // single press.
        const std::string expected = "button down r4 b" + std::to_string(c.button) + " c" +
                                     std::to_string(c.clicks) + " 5,5";
        EXPECT_EQ(Take().at(0), expected) << c.type;
    }
}

TEST_F(WindowManagerTest, CaptureNestsAndStaysWithItsFirstHolder)
{
    wm.SetCapture(button.Get());
    wm.SetCapture(panel.Get());
    // A second SetCapture while one is held only raises the count, and the holder stays the
    // button.
    EXPECT_EQ(wm.GetCapture(), button.Get());
    wm.SetCapture(nullptr);
    // One release leaves one capture, still the button's.
    EXPECT_EQ(wm.GetCapture(), button.Get());
    EXPECT_EQ(wm.GetCaptureCount(), 1);

    button->handlesDown = true;
    Mouse(UI::kMouseLeftDown, 10, 10);  // far outside the holder
    // The holder gets the press in its own coordinates: 10 - 110 and 10 - 60.
    EXPECT_EQ(Take().at(0), "button down r9 b1 c1 -100,-50");
    Mouse(UI::kMouseLeftUp, 10, 10);

    wm.SetCapture(nullptr);
    // The second release brings the count to zero.
    EXPECT_EQ(wm.GetCapture(), nullptr);
    Take();
    Mouse(UI::kMouseMove, 10, 10);  // the press made the holder the hover
    EXPECT_EQ(Take(), (EventLog{"root move r4 10,10", "button leave"}));
}

TEST_F(WindowManagerTest, KeysBubbleFromTheFocusAndStopWhereHandled)
{
    wm.SetFocus(button.Get());
    Take();
    EXPECT_FALSE(wm.OnKey(UI::kKeyEnter, 0, UI::kKeyEventDown));
    // Nobody handles Enter, so it reaches the focus and every ancestor and returns false.
    EXPECT_EQ(Take(), (EventLog{"button key 13 m0", "panel key 13 m0", "root key 13 m0"}));

    panel->handlesKeys = true;
    EXPECT_TRUE(wm.OnKey('x', UI::kModifierControl, UI::kKeyEventChar));
    // The char stops at the panel, which handles keys; 120 is the code of 'x'.
    EXPECT_EQ(Take(), (EventLog{"button char 120", "panel char 120"}));
    EXPECT_FALSE(wm.OnKey(UI::kKeyEnter, 0, UI::kKeyEventUp));  // key up reaches nobody
    EXPECT_TRUE(Take().empty());

    wm.SetFocus(nullptr);
    root->handlesKeys = true;
    Take();
    // Without a focus, keys go to the root.
    EXPECT_FALSE(wm.OnKey(UI::kKeyEscape, UI::kModifierShift, UI::kKeyEventDown));
    EXPECT_EQ(Take(), (EventLog{"root key 27 m1"}));
}

TEST_F(WindowManagerTest, FocusChangesTellTheOldFocusFirst)
{
    int lost = 0;
    button->FocusLostCallback = [&] {
        ++lost;
        log.push_back("button lost");
    };
    wm.SetFocus(button.Get());
    // Focusing the current focus again logs nothing.
    wm.SetFocus(button.Get());
    wm.SetFocus(panel.Get());
    // The old focus gets blur and its FocusLostCallback before the new focus is told.
    EXPECT_EQ(Take(), (EventLog{"button focus", "button blur", "button lost", "panel focus"}));
    EXPECT_EQ(lost, 1);
}

TEST_F(WindowManagerTest, FocusIsNotGivenToAContainerDestroyedByTheOldFocusCallback)
{
    wm.SetFocus(button.Get());
    // Once the handle is reset the panel is the only owner, so the callback's removal ends the
    // container while target still points at it.
    Handle<RecordingContainer> doomed = Make("doomed", {});
    panel->AddChild(doomed);
    RecordingContainer* target = doomed.Get();
    doomed.Reset();
    button->FocusLostCallback = [&] { target->RemoveFromParent(); };
    // SetFocus runs the old focus callback first, which removes target, and the manager must then
    // leave focus empty.
    wm.SetFocus(target);
    EXPECT_EQ(wm.GetFocus(), nullptr);
}

TEST_F(WindowManagerTest, PopupsTakeEventsFirstAndThoseRegisteredLaterComeFirst)
{
    auto first = Make("first", {0, 0, 50, 50});
    auto second = Make("second", {20, 20, 50, 50});
    panel->AddChild(first);
    panel->AddChild(second);
    first->SetPopup(true);
    second->SetPopup(true);
    first->handlesDown = true;
    second->handlesDown = true;
    Take();

    // In window pixels first spans 100 to 150 by 50 to 100, and second spans 120 to 170 by 70 to
    // 120.
    Mouse(UI::kMouseLeftDown, 130, 80);  // both overlap the button here
    // The later popup wins, at 130 - 120 and 80 - 70.
    EXPECT_EQ(Take().at(0), "second down r4 b1 c1 10,10");
    Mouse(UI::kMouseLeftUp, 130, 80);
    second->SetVisible(false);
    Take();
    Mouse(UI::kMouseLeftDown, 130, 80);
    // With second hidden the press falls to first, at 130 - 100 and 80 - 50.
    EXPECT_EQ(Take().at(0), "first down r4 b1 c1 30,30");
}

// Draws a 1 x 1 checker sprite at its content origin, so the recorded quad shows where it
// was painted.
class Marker : public UI::Container {
public:
    Marker(const UI::AllocationInfo& alloc, EventLog& log, std::string name)
        : Container(alloc),
          log_(log),
          name_(std::move(name))
    {
    }
    void OnPaint(UI::DrawContext& dc) override
    {
        // Sprite 0 in white, 1 by 1, at the local origin.
        dc.DrawSprite(0, 0xFFFFFFFF, 0, {0, 0}, {1, 1});
        const UI::Vec2 o = dc.GetOrigin();
        log_.push_back(name_ + " " + RecordingContainer::Point(o.x, o.y));
    }

protected:
    ~Marker() override = default;

private:
    EventLog& log_;
    std::string name_;
};

TEST_F(WindowManagerTest, PaintsInTreeOrderWithPopupsAboveAndClipsOnlyChildren)
{
    auto make = [&](const char* name, UI::Rect r) {
        auto m = UI::MakeHandle<Marker>(UI::AllocationInfo{&ui.Context()}, log, name);
        m->SetPosition(r.x, r.y);
        m->SetSize(r.width, r.height);
        return m;
    };
    auto top = make("top", {0, 0, 300, 200});
    auto scroller = make("scroller", {10, 10, 100, 100});
    auto content = make("content", {5, 5, 10, 10});
    auto hidden = make("hidden", {0, 0, 10, 10});
    auto later = make("later", {50, 0, 10, 10});
    auto menu = make("menu", {1, 2, 10, 10});
    auto menu2 = make("menu2", {0, 0, 10, 10});
    top->AddChild(scroller);
    scroller->AddChild(content);
    scroller->AddChild(hidden);
    scroller->AddChild(menu);
    top->AddChild(later);
    top->AddChild(menu2);
    hidden->SetVisible(false);
    // An offset of -40 puts the scroller's origin at 10 - 40 = -30 and moves its children the same
    // way.
    scroller->SetScrollOffset(0, -40);
    scroller->SetClipChildren(true);
    menu2->SetPopup(true);
    menu->SetPopup(true);
    wm.SetRoot(top.Get());
    log.clear();

    UI::DrawContext dc(ui.Context());
    dc.BeginFrame();
    wm.Paint(dc);
    // hidden is skipped. The popups come after the rest of the tree, menu2 first in the order they
    // were made popups. menu keeps its parent's scroll, landing at 10 + 1 and -30 + 2.
    EXPECT_EQ(log, (EventLog{"top 0,0", "scroller 10,-30", "content 15,-25", "later 50,0",
                             "menu2 0,0", "menu 11,-28"}));
    // The clip pushed for the scroller's children is its client rectangle in window pixels,
    // and is gone again before the later sibling and the popups.
    const auto& clips = ui.render.clips;
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_FALSE(clips[0]);
    ASSERT_TRUE(clips[1]);
    EXPECT_EQ(clips[1]->x, 10);
    EXPECT_EQ(clips[1]->y, 10);
    EXPECT_EQ(clips[1]->width, 100);
    EXPECT_FALSE(clips[2]);
    // Painting leaves the draw context's origin back at the window origin.
    EXPECT_TRUE(dc.GetOrigin().x == 0 && dc.GetOrigin().y == 0);
}

TEST_F(WindowManagerTest, TicksMayUnsubscribeThemselvesAndNewOnesWaitForTheNextTick)
{
    auto a = Make("a", {}), b = Make("b", {}), c = Make("c", {});
    std::unique_ptr<UI::TickSubscription> subA = wm.SubscribeTick(a.Get());
    std::unique_ptr<UI::TickSubscription> subB = wm.SubscribeTick(b.Get());
    std::unique_ptr<UI::TickSubscription> subC;
    // During its own tick, b unsubscribes itself and subscribes c.
    b->react = [&](const std::string& event) {
        if (event.rfind("tick", 0) != 0) return;
        subB.reset();                      // itself, while being ticked
        subC = wm.SubscribeTick(c.Get());  // first ticked next time
    };
    Take();
    wm.Tick(0.5f);
    EXPECT_EQ(Take(), (EventLog{"b tick 0.5", "a tick 0.5"}));  // newest first
    // After the tick a and c are subscribed, b gone and c added.
    EXPECT_EQ(wm.GetTickCount(), 2u);
    wm.Tick(0.25f);
    // c, the newest, is ticked first, and b is no longer ticked.
    EXPECT_EQ(Take(), (EventLog{"c tick 0.25", "a tick 0.25"}));

    // a is ticked after c in each pass, so this removes a subscription already ticked in the same
    // pass.
    a->react = [&](const std::string&) { subC.reset(); };  // one that was already ticked
    wm.Tick(1);
    // c still logs this tick, having run before a removed it.
    EXPECT_EQ(Take(), (EventLog{"c tick 1", "a tick 1"}));
    a->react = nullptr;
    wm.Tick(1);
    EXPECT_EQ(Take(), (EventLog{"a tick 1"}));
}

TEST_F(WindowManagerTest, ASubscriptionMayOutliveTheManager)
{
    std::unique_ptr<UI::TickSubscription> subscription;
    {
        test::FakeSystemLayer system;
        UI::WindowManager manager(&system);
        // The subscription is still held when the manager is destroyed at the end of the block.
        subscription = manager.SubscribeTick(button.Get());
    }
    // Resetting it afterwards must not reach back into the destroyed manager.
    subscription.reset();
}

class DragTest : public WindowManagerTest {
protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        other = Make("other", {200, 0, 100, 50});
        root->AddChild(other);
        button->handlesDown = true;
        // Each press reaching the button starts a drag whose entity counts its deletion in
        // entitiesDeleted.
        button->react = [this](const std::string& event) {
            if (event.rfind("down", 0) == 0)
                wm.StartDrag(std::make_unique<test::TestDragEntity>(&entitiesDeleted));
        };
        Take();
    }
    Handle<RecordingContainer> other;
    int entitiesDeleted = 0;
};

TEST_F(DragTest, StartingADragCancelsThePressAndAsksWhoAccepts)
{
    panel->acceptsDrag = true;
    other->acceptsDrag = true;
    root->acceptsDrag = true;
    Mouse(UI::kMouseLeftDown, 115, 65);
    // The press is logged first, then every container is asked in tree order whether it accepts.
    // Then the button becomes the hover and its press is cancelled.
    EXPECT_EQ(Take(), (EventLog{"button down r4 b1 c1 5,5", "root accepts?", "panel accepts?",
                                "button accepts?", "other accepts?", "button enter r4 5,5",
                                "button cancel r4 b1 5,5", "button leave"}));
    ASSERT_NE(wm.GetDragEntity(), nullptr);
}

TEST_F(DragTest, HiddenAndDisabledSubtreesAreNotAsked)
{
    panel->SetVisible(false);
    other->SetEnabled(false);
    Take();
    wm.StartDrag(std::make_unique<test::TestDragEntity>());
    // Only the root is asked: the hidden panel's subtree, button included, and the disabled other
    // are skipped.
    EXPECT_EQ(Take(), (EventLog{"root accepts?"}));
}

TEST_F(DragTest, MovesGoToCandidatesAndTheContainerUnderTheMouse)
{
    panel->acceptsDrag = true;
    other->acceptsDrag = true;
    other->dropTarget = true;
    Mouse(UI::kMouseLeftDown, 115, 65);
    Take();

    Mouse(UI::kMouseMove, 210, 10);
    // Each accepting container gets dragmove in its own coordinates, and the one under the pointer
    // gets dragover. other accepts, so it becomes the drop target.
    EXPECT_EQ(Take(), (EventLog{"panel dragmove 110,-40", "other dragmove 10,10",
                                "other dragover r4 10,10"}));
    EXPECT_EQ(wm.GetDropTarget(), other.Get());

    Mouse(UI::kMouseMove, 120, 70);  // over containers that all refuse: the target is left
    // The dragover bubbles from the button to the root without finding a target, so the old target
    // gets dragleave.
    EXPECT_EQ(Take(),
              (EventLog{"panel dragmove 20,20", "other dragmove -80,70", "button dragover r4 10,10",
                        "panel dragover r4 20,20", "root dragover r4 120,70", "other dragleave"}));
    EXPECT_EQ(wm.GetDropTarget(), nullptr);

    Mouse(UI::kMouseMove, 220, 20);
    Take();
    EXPECT_TRUE(Mouse(UI::kMouseLeftUp, 220, 20));
    // The release drops on the target, ends the drag for each candidate, and deletes the entity
    // once.
    EXPECT_EQ(Take(), (EventLog{"other drop 20,20", "panel dragend", "other dragend"}));
    EXPECT_EQ(wm.GetDragEntity(), nullptr);
    EXPECT_EQ(entitiesDeleted, 1);
}

TEST_F(DragTest, ANewTargetReplacesTheOldOne)
{
    panel->dropTarget = true;
    other->dropTarget = true;
    Mouse(UI::kMouseLeftDown, 115, 65);
    Mouse(UI::kMouseMove, 210, 10);
    Take();
    Mouse(UI::kMouseMove, 150, 100);
    // Panel-local 150 - 100 and 100 - 50, where the button is not under the pointer.
    EXPECT_EQ(Take(), (EventLog{"panel dragover r4 50,50", "other dragleave"}));
    EXPECT_EQ(wm.GetDropTarget(), panel.Get());
}

TEST_F(DragTest, AnotherButtonDuringTheDragLeavesTheTargetAndTheReleaseDropsNowhere)
{
    other->acceptsDrag = true;
    other->dropTarget = true;
    Mouse(UI::kMouseLeftDown, 115, 65);
    Mouse(UI::kMouseMove, 210, 10);
    Take();
    EXPECT_FALSE(Mouse(UI::kMouseRightDown, 210, 10));
    EXPECT_EQ(Take(), (EventLog{"other dragleave"}));  // no OnMouseDown anywhere
    // The release ends the drag with no drop: the candidate gets dragend and the entity is
    // deleted.
    EXPECT_TRUE(Mouse(UI::kMouseRightUp, 210, 10));
    EXPECT_EQ(Take(), (EventLog{"other dragend"}));
    EXPECT_EQ(entitiesDeleted, 1);
}

TEST_F(DragTest, KeysAskTheTargetAgain)
{
    other->dropTarget = true;
    Mouse(UI::kMouseLeftDown, 115, 65);
    Mouse(UI::kMouseMove, 210, 10);
    Take();
    wm.OnKey(UI::kKeyControl, UI::kModifierControl, UI::kKeyEventUp);
    EXPECT_EQ(Take(), (EventLog{"other dragover r4 10,10"}));  // still accepts: stays
    other->dropTarget = false;
    wm.OnKey(UI::kKeyControl, 0, UI::kKeyEventDown);
    // After the target is asked again, the key down goes on to the containers as usual; the key up
    // above did not.
    EXPECT_EQ(Take(), (EventLog{"other dragover r4 10,10", "other dragleave", "root key 17 m0"}));
    EXPECT_EQ(wm.GetDropTarget(), nullptr);
}

TEST_F(DragTest, EscCallsTheDragOffAndReachesNoContainer)
{
    other->acceptsDrag = true;
    other->dropTarget = true;
    root->handlesKeys = true;
    Mouse(UI::kMouseLeftDown, 115, 65);
    Mouse(UI::kMouseMove, 210, 10);
    Take();
    // Esc returns true and is not passed to the root, even though the root handles keys.
    EXPECT_TRUE(wm.OnKey(UI::kKeyEscape, 0, UI::kKeyEventDown));
    EXPECT_EQ(Take(), (EventLog{"other dragleave", "other dragend"}));
    EXPECT_EQ(wm.GetDragEntity(), nullptr);
    EXPECT_EQ(wm.GetDropTarget(), nullptr);
    EXPECT_EQ(entitiesDeleted, 1);

    // The button still held is let go of over the old target: nothing is dropped.
    EXPECT_FALSE(Mouse(UI::kMouseLeftUp, 210, 10));
    EXPECT_EQ(Take(), (EventLog{}));
    // Without a drag Esc is an ordinary key again.
    wm.OnKey(UI::kKeyEscape, 0, UI::kKeyEventDown);
    EXPECT_EQ(Take(), (EventLog{"root key 27 m0"}));
}

TEST_F(DragTest, TheEntityIsPaintedAtThePointer)
{
    Mouse(UI::kMouseLeftDown, 115, 65);
    // Gives the manager a pointer position at which to paint the entity.
    Mouse(UI::kMouseMove, 40, 30);
    auto* entity = static_cast<test::TestDragEntity*>(wm.GetDragEntity());
    UI::DrawContext dc(ui.Context());
    dc.BeginFrame();
    wm.Paint(dc);
    EXPECT_EQ(entity->paints, 1);
    // The payload, read back by key through the manager's pointer to the entity, is the value 42.
    EXPECT_EQ(*static_cast<int*>(entity->GetData("test/payload")), 42);
}

TEST_F(DragTest, TheManagerDeletesAnEntityStillBeingDragged)
{
    {
        test::FakeSystemLayer system;
        UI::WindowManager manager(&system);
        // The drag is never ended, yet destroying the manager still deletes its entity.
        manager.StartDrag(std::make_unique<test::TestDragEntity>(&entitiesDeleted));
    }
    EXPECT_EQ(entitiesDeleted, 1);
}

}  // namespace
