/*
 * Google Test suite for UI::Container. Each test builds a small tree of RecordingContainer objects
 * through the fixture, and those objects write their notices into one shared EventLog. The test
 * then drains the log with Take and compares it with the expected sequence. The tests cover
 * reference counting through Handle, the links in the child list, geometry and hit regions, and
 * the order in which enable, visibility and font changes reach a subtree. They also check how the
 * WindowManager's focus, hover, capture and popup slots are emptied when a container goes away,
 * and several cases make a child remove itself partway through a subtree walk.
 */
#include "ui/Container.h"

#include "tests/support/RecordingContainer.h"
#include "tests/support/UiTestContext.h"
#include "ui/DrawContext.h"
#include "ui/WindowManager.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using test::EventLog;
using test::RecordingContainer;
using UI::Handle;

class ContainerTest : public testing::Test {
protected:
    // Creates a logging container in the fixture's context. The returned handle holds one
    // reference, so in the tests below a container is destroyed once this handle and any parent's
    // reference are gone.
    Handle<RecordingContainer> Make(const std::string& name, UI::Rect client = {})
    {
        return RecordingContainer::Create(ui.Context(), name, log, client);
    }
    // Allocation info for building containers directly with new or MakeHandle instead of through
    // Create.
    UI::AllocationInfo Alloc() { return {&ui.Context()}; }
    UI::WindowManager& Manager() { return ui.Context().GetWindowManager(); }
    // The log since the last call.
    EventLog Take() { return std::exchange(log, {}); }

    EventLog log;  // first: containers the manager still holds log until the context goes
    test::UiTestContext ui;
};

TEST_F(ContainerTest, NewContainerHasNoReferenceDefaultFlagsAndTheMainFont)
{
    // Built with new and no Handle, so the count starts at 0 and the Handle below takes the first
    // reference.
    auto* raw = new RecordingContainer(Alloc(), "c", log);
    EXPECT_EQ(raw->GetReferenceCount(), 0);
    EXPECT_EQ(raw->GetFlags(), 0x16);
    EXPECT_EQ(raw->GetFont(), ui.Font("ui/font/main"));
    EXPECT_EQ(raw->GetLineHeight(), 14);
    {
        Handle<RecordingContainer> handle(raw);
        EXPECT_EQ(raw->GetReferenceCount(), 1);
        Handle<UI::Container> copy = handle;
        EXPECT_EQ(raw->GetReferenceCount(), 2);
    }
    // Both handles are released at the closing brace, which drops the count to 0; the log then
    // holds only the destruction.
    EXPECT_EQ(Take(), EventLog{"c destroyed"});
}

TEST_F(ContainerTest, WithoutTheMainFontItHasNoFontAndNoLineHeight)
{
    // A separate context whose options leave no main font to look up. The container comes from the
    // base Create, so it writes nothing to the fixture's log.
    test::UiTestContext bare(test::UiTestContext::Options{false, false, true});
    Handle<UI::Container> c = UI::Container::Create({&bare.Context()});
    EXPECT_EQ(c->GetFont(), nullptr);
    EXPECT_EQ(c->GetLineHeight(), 0);
}

TEST_F(ContainerTest, AddChildCountsOneReferencePerParent)
{
    // Each Make handle holds one reference, so a count of 2 below means the test's handle plus
    // exactly one parent.
    auto a = Make("a"), b = Make("b"), child = Make("child"), other = Make("other");
    a->AddChild(child);
    EXPECT_EQ(child->GetReferenceCount(), 2);
    EXPECT_EQ(child->GetParent(), a.Get());

    b->AddChild(child);  // moves: the old parent's reference goes with it
    EXPECT_EQ(child->GetReferenceCount(), 2);
    EXPECT_EQ(a->GetFirstChild(), nullptr);
    EXPECT_EQ(a->GetLastChild(), nullptr);
    EXPECT_EQ(b->GetFirstChild(), child.Get());

    b->AddChild(other);
    b->AddChild(other);  // already the last child: nothing changes
    EXPECT_EQ(other->GetReferenceCount(), 2);
    b->AddChild(child);  // moves to the end of the paint order
    EXPECT_EQ(b->GetFirstChild(), other.Get());
    EXPECT_EQ(b->GetLastChild(), child.Get());
    EXPECT_EQ(child->GetPrevSibling(), other.Get());
    EXPECT_EQ(other->GetNextSibling(), child.Get());
    EXPECT_EQ(child->GetNextSibling(), nullptr);
    EXPECT_EQ(other->GetPrevSibling(), nullptr);
}

// The children's names in list order, checked against the links both ways.
std::string ChildOrder(const UI::Container& parent)
{
    std::string forward, backward;
    for (auto* c = parent.GetFirstChild(); c; c = c->GetNextSibling())
        forward += static_cast<RecordingContainer*>(c)->Name();
    for (auto* c = parent.GetLastChild(); c; c = c->GetPrevSibling())
        backward.insert(0, static_cast<RecordingContainer*>(c)->Name());
    // A broken link shows up as both orders, for example "zx != xz". The names are single letters,
    // so the joined string reads directly as the order.
    return forward == backward ? forward : forward + " != " + backward;
}

TEST_F(ContainerTest, AddChildFirstLinksAtTheFront)
{
    auto a = Make("a"), b = Make("b"), x = Make("x"), y = Make("y"), z = Make("z");
    // Takes a raw pointer rather than a handle, yet the parent still adds its own reference,
    // giving 2.
    b->AddChildFirst(x.Get());
    EXPECT_EQ(ChildOrder(*b), "x");
    EXPECT_EQ(x->GetReferenceCount(), 2);
    b->AddChild(y);
    b->AddChildFirst(z.Get());
    // z goes in front of x, and y stays at the end where AddChild put it: zxy.
    EXPECT_EQ(ChildOrder(*b), "zxy");
    b->AddChildFirst(z.Get());  // already first: nothing changes
    EXPECT_EQ(z->GetReferenceCount(), 2);
    b->AddChildFirst(y.Get());  // moves within the parent
    // y leaves the end and becomes first, with z and x behind it: yzx. No extra reference is
    // taken.
    EXPECT_EQ(ChildOrder(*b), "yzx");
    EXPECT_EQ(y->GetReferenceCount(), 2);

    a->AddChildFirst(x.Get());  // moves from another parent with its reference
    EXPECT_EQ(ChildOrder(*a), "x");
    EXPECT_EQ(ChildOrder(*b), "yz");
    EXPECT_EQ(x->GetParent(), a.Get());
    EXPECT_EQ(x->GetReferenceCount(), 2);
}

TEST_F(ContainerTest, RemovingTheOnlyReferenceDestroysTheSubtreeButNotWhatOthersHold)
{
    auto parent = Make("parent");
    Handle<RecordingContainer> kept;
    {
        // Once this scope ends, child and grandchild are held only by their parents, while held is
        // also held by kept.
        auto child = Make("child"), grandchild = Make("grandchild"), held = Make("held");
        parent->AddChild(child);
        child->AddChild(grandchild);
        child->AddChild(held);
        held->SetVisible(false);
        kept = held;
    }
    // Drops the creation notices so that only the removal is checked.
    Take();
    parent->GetFirstChild()->RemoveFromParent();
    // The grandchild's destruction is logged before its parent's. held survives because kept still
    // has a reference to it.
    EXPECT_EQ(Take(), (EventLog{"grandchild destroyed", "child destroyed"}));
    EXPECT_EQ(kept->GetParent(), nullptr);
    EXPECT_EQ(kept->GetPrevSibling(), nullptr);
    // Only kept's reference remains, because the destroyed child released the one it held.
    EXPECT_EQ(kept->GetReferenceCount(), 1);
    EXPECT_EQ(kept->GetFlags(), 0x14);  // still hidden

    kept->RemoveFromParent();  // no parent: nothing
    EXPECT_EQ(kept->GetReferenceCount(), 1);
}

TEST_F(ContainerTest, GeometrySettersNotifyOnlyChanges)
{
    auto c = Make("c");
    Take();
    c->SetPosition(5, 6);
    c->SetPosition(5, 6);
    c->SetBorders(2, 20, 2, 2);  // no notice, geometry kept
    c->SetOuterSize(100, 50);
    c->SetOuterSize(100, 50);
    c->SetOuterPosition(10, 10);
    // Borders are left, top, right, bottom. An outer size of 100x50 therefore leaves 100-2-2=96 by
    // 50-20-2=28, and an outer position of 10,10 puts the client at 10+2,10+20 = 12,30. Repeated
    // calls with the same values send nothing.
    EXPECT_EQ(Take(), (EventLog{"c moved 5,6", "c resized 96,28", "c moved 12,30"}));
    EXPECT_EQ(c->GetSize().x, 96);
    EXPECT_EQ(c->GetSize().y, 28);

    std::vector<UI::Vec2> preferred;
    c->PreferredSizeCallback = [&](float w, float h) { preferred.push_back({w, h}); };
    // The callback fires only when the preferred size changes, so the repeated call adds nothing.
    c->SetPreferredSize(40, 20);
    c->SetPreferredSize(40, 20);
    ASSERT_EQ(preferred.size(), 1u);
    EXPECT_EQ(preferred[0].x, 40);
}

TEST_F(ContainerTest, OriginsAddPositionsAndScrollOffsetsUpTheTree)
{
    auto root = Make("root", {10, 20, 500, 500});
    auto panel = Make("panel", {5, 5, 100, 100});
    auto leaf = Make("leaf", {1, 2, 10, 10});
    root->AddChild(panel);
    panel->AddChild(leaf);
    // Worked numbers: the leaf's 1,2 plus the panel's scroll 0,-30 gives 1,-28 in the panel.
    // Adding the panel's 5,5 gives 6,-23 in the root, and adding the root's 10,20 gives 16,-3 in
    // the window. Asked the other way round, the root's 10,20 minus the leaf's window origin 16,-3
    // gives -6,23.
    panel->SetScrollOffset(0, -30);
    const struct Case {
        const char* name;
        const UI::Container* of;
        const UI::Container* relativeTo;
        UI::Vec2 expected;
    } cases[] = {
        {"leaf in window pixels", leaf.Get(), nullptr, {16, -3}},
        {"leaf in the root's content", leaf.Get(), root.Get(), {6, -23}},
        {"leaf in the panel's content", leaf.Get(), panel.Get(), {1, 2}},
        {"root in the leaf's content", root.Get(), leaf.Get(), {-6, 23}},
    };
    for (const Case& c : cases) {
        const UI::Vec2 origin = c.of->GetOriginRelativeTo(c.relativeTo);
        EXPECT_EQ(origin.x, c.expected.x) << c.name;
        EXPECT_EQ(origin.y, c.expected.y) << c.name;
    }
    // A container counts as its own ancestor, and null never has one.
    EXPECT_TRUE(root->IsAncestorOf(leaf.Get()));
    EXPECT_TRUE(leaf->IsAncestorOf(leaf.Get()));
    EXPECT_FALSE(leaf->IsAncestorOf(root.Get()));
    EXPECT_FALSE(root->IsAncestorOf(nullptr));
}

TEST_F(ContainerTest, RegionsClassifyPointsAgainstClientAndBorders)
{
    auto c = Make("c", {0, 0, 100, 50});
    // Left 4, top 20, right 6, bottom 8 around a 100x50 client.
    c->SetBorders(4, 20, 6, 8);
    c->SetScrollOffset(10, 0);  // content coordinates start at -10
    // Regions run row by row over a 3x3 grid: 0 to 2 are the top row, 3 to 5 are the left border,
    // client and right border, 6 to 8 are the bottom row, and 9 is outside. The client spans x -10
    // to 90 and y 0 to 50, and each low edge counts as inside. So x -10 is client, x 90 is the
    // right border and x 96 is outside.
    const struct Case {
        float x, y;
        int region;
    } cases[] = {
        {-14, -20, 0}, {-11, -1, 0}, {-10, -20, 1}, {89, -5, 1}, {90, -5, 2},  {95, -1, 2},
        {-14, 0, 3},   {-10, 0, 4},  {89, 49, 4},   {90, 25, 5}, {-12, 50, 6}, {0, 57, 7},
        {95, 57, 8},   {-15, 0, 9},  {96, 0, 9},    {0, -21, 9}, {0, 58, 9},
    };
    for (const Case& k : cases) EXPECT_EQ(c->GetRegion(k.x, k.y), k.region) << k.x << "," << k.y;
}

TEST_F(ContainerTest, EnablingNotifiesPreOrderAndDisablingPostOrder)
{
    auto root = Make("root"), a = Make("a"), a1 = Make("a1"), b = Make("b");
    root->AddChild(a);
    a->AddChild(a1);
    root->AddChild(b);
    // a1 is disabled on its own flag, yet it still receives the inherited notices below.
    a1->SetEnabled(false);
    Take();

    // Disabling notifies children before their parent: a1, then a, then b. The root's own notice
    // comes last and carries no inherited marker.
    root->SetEnabled(false);
    EXPECT_EQ(Take(), (EventLog{"a1 enabled 0 inherited", "a enabled 0 inherited",
                                "b enabled 0 inherited", "root enabled 0"}));
    // Repeating the same value sends nothing.
    root->SetEnabled(false);
    EXPECT_TRUE(Take().empty());

    root->SetEnabled(true);  // every descendant is told, whatever its own flag
    EXPECT_EQ(Take(), (EventLog{"root enabled 1", "a enabled 1 inherited", "a1 enabled 1 inherited",
                                "b enabled 1 inherited"}));
    // a follows the root again, while a1 stays disabled by its own flag.
    EXPECT_TRUE(a->IsEnabledInTree());
    EXPECT_FALSE(a1->IsEnabledInTree());
}

TEST_F(ContainerTest, ShowingTellsHiddenDescendantsWhichStayHidden)
{
    auto root = Make("root"), child = Make("child");
    root->AddChild(child);
    child->SetVisible(false);
    root->SetVisible(false);
    int calls = 0;
    child->VisibilityCallback = [&](UI::Container* c) {
        EXPECT_EQ(c, child.Get());
        ++calls;
    };
    Take();
    // The hidden child gets an inherited notice, but its own flag keeps it hidden.
    root->SetVisible(true);
    EXPECT_EQ(Take(), (EventLog{"root visible 1", "child visible 1 inherited"}));
    EXPECT_FALSE(child->IsVisibleInTree());
    EXPECT_EQ(calls, 0);  // only changes of its own flag
    child->SetVisible(true);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(child->IsVisibleInTree());
}

TEST_F(ContainerTest, HidingCancelsThePressAndFocusBeforeTheNotices)
{
    auto root = Make("root", {0, 0, 200, 200});
    auto panel = Make("panel", {0, 0, 100, 100});
    auto button = Make("button", {10, 10, 20, 20});
    root->AddChild(panel);
    panel->AddChild(button);
    button->handlesDown = true;
    // Sets up the button with the focus, the hover and a left press at 15,15, which lands at 5,5
    // inside it.
    Manager().SetRoot(root.Get());
    Manager().SetFocus(button.Get());
    Manager().OnMouse(UI::kMouseLeftDown, 15, 15, 0);
    Take();

    // The press is cancelled and the focus and hover are dropped before any visibility notice.
    // After that the button is told before the panel, children first, as with disabling.
    panel->SetVisible(false);
    EXPECT_EQ(Take(), (EventLog{"button cancel r4 b1 5,5", "button blur", "button leave",
                                "button visible 0 inherited", "panel visible 0"}));
    EXPECT_EQ(Manager().GetFocus(), nullptr);
    EXPECT_EQ(Manager().GetHover(), nullptr);
    Manager().OnMouse(UI::kMouseLeftUp, 15, 15, 0);
    EXPECT_TRUE(Take().empty());  // the press is gone
}

TEST_F(ContainerTest, FontsReachTheChildrenThatInheritThem)
{
    UI::Font* main = ui.Font("ui/font/main");
    UI::Font* title = ui.Font("ui/font/title");
    UI::Font* fixed = ui.Font("ui/font/fixed");
    auto parent = Make("parent"), inherits = Make("inherits"), own = Make("own");
    auto grandchild = Make("grandchild");
    parent->AddChild(inherits);
    parent->AddChild(own);
    own->AddChild(grandchild);
    // Having its own font, own is left out of the walk below.
    own->SetFont(fixed);
    Take();

    // Only parent and inherits are notified, and own's whole subtree is skipped.
    parent->ApplyFont(title);
    EXPECT_EQ(Take(), (EventLog{"parent font", "inherits font"}));
    EXPECT_EQ(inherits->GetFont(), title);
    EXPECT_EQ(own->GetFont(), fixed);
    EXPECT_EQ(grandchild->GetFont(), fixed);  // below a container with its own font: not visited

    own->SetFont(nullptr);  // inherits again: takes the parent's font
    EXPECT_EQ(own->GetFont(), title);
    EXPECT_EQ(grandchild->GetFont(), title);
    EXPECT_TRUE(own->GetFlags() & UI::Container::kFontInherited);
    // own inherits again, so ApplyFont now reaches it.
    parent->ApplyFont(main);
    EXPECT_EQ(own->GetFont(), main);

    auto orphan = Make("orphan");
    // With no parent there is nothing to inherit, so the font stays null.
    orphan->SetFont(nullptr);
    EXPECT_EQ(orphan->GetFont(), nullptr);
}

TEST_F(ContainerTest, SetTextAlwaysNotifies)
{
    auto c = Make("c");
    Take();
    // No equality check is made, so the same text is reported twice.
    c->SetText(L"same");
    c->SetText(L"same");
    EXPECT_EQ(Take(), (EventLog{"c text", "c text"}));
    EXPECT_EQ(c->GetText(), L"same");
}

TEST_F(ContainerTest, PropertiesAreOwnedByName)
{
    struct Counted : UI::ContainerProperty {
        explicit Counted(int& deleted) : deleted_(deleted) {}
        ~Counted() override { ++deleted_; }
        int& deleted_;
    };
    int deleted = 0;
    {
        auto c = Make("c");
        auto* first = new Counted(deleted);
        // The container owns its properties. Replacing one deletes the old value, setting null
        // deletes and removes it, and destroying the container deletes whatever is left.
        c->SetProperty("x", first);
        EXPECT_EQ(c->GetProperty("x"), first);
        EXPECT_EQ(c->GetProperty("y"), nullptr);
        c->SetProperty("x", new Counted(deleted));
        EXPECT_EQ(deleted, 1);
        c->SetProperty("x", nullptr);
        EXPECT_EQ(deleted, 2);
        EXPECT_EQ(c->GetProperty("x"), nullptr);
        c->SetProperty("z", new Counted(deleted));
    }
    // The third deletion is z, taken by the container's destruction.
    EXPECT_EQ(deleted, 3);
}

TEST_F(ContainerTest, PopupFlagSetTwiceRegistersOnce)
{
    auto root = Make("root");
    {
        auto popup = Make("popup");
        root->AddChild(popup);
        // The manager's list gets one entry however often the flag is set, and clearing the flag
        // removes the entry.
        popup->SetPopup(true);
        popup->SetPopup(true);
        EXPECT_EQ(Manager().GetPopups().size(), 1u);
        popup->SetPopup(false);
        popup->SetPopup(false);
        EXPECT_TRUE(Manager().GetPopups().empty());
        // Flagged again and then destroyed at the closing brace while still flagged.
        popup->SetPopup(true);
        popup->SetPopup(true);
        popup->RemoveFromParent();
    }
    // Destroyed: no entry is left to point at it.
    EXPECT_TRUE(Manager().GetPopups().empty());
    UI::DrawContext dc(ui.Context());
    // Painting walks the manager's popup list after the popup has gone.
    Manager().Paint(dc);
}

TEST_F(ContainerTest, DestroyedContainersLeaveTheManagersSlots)
{
    auto root = Make("root", {0, 0, 100, 100});
    Manager().SetRoot(root.Get());
    {
        auto child = Make("child", {0, 0, 50, 50});
        child->handlesMove = true;
        root->AddChild(child);
        // The move to 5,5 falls inside the child and makes it the hover.
        Manager().OnMouse(UI::kMouseMove, 5, 5, 0);
        Manager().SetFocus(child.Get());
        Manager().SetCapture(child.Get());
        EXPECT_EQ(Manager().GetHover(), child.Get());
        Take();
        // The test's handle is dropped at the brace, so the child is destroyed there while it
        // holds the focus, hover and capture.
        child->RemoveFromParent();
    }
    EXPECT_EQ(Take(), (EventLog{"child blur", "child leave", "child destroyed"}));
    EXPECT_EQ(Manager().GetHover(), nullptr);
    EXPECT_EQ(Manager().GetFocus(), nullptr);
    EXPECT_EQ(Manager().GetCapture(), nullptr);
    EXPECT_EQ(Manager().GetCaptureCount(), 0);
    Manager().OnMouse(UI::kMouseMove, 6, 6, 0);
    Manager().OnKey('A', 0, UI::kKeyEventDown);
    // With the slots empty, the root takes both: the move at 6,6 in its own coordinates and the
    // key 'A' as 65.
    EXPECT_EQ(Take(), (EventLog{"root move r4 6,6", "root key 65 m0"}));
}

TEST_F(ContainerTest, AHandleTakenWhileBeingDestroyedDoesNotDestroyAgain)
{
    auto root = Make("root", {0, 0, 100, 100});
    Manager().SetRoot(root.Get());
    {
        auto child = Make("child", {0, 0, 50, 50});
        child->handlesMove = true;
        RecordingContainer* raw = child.Get();
        // During destruction, the leave notice builds and drops a temporary Handle from the raw
        // pointer. That must not lead to a second destruction.
        child->react = [raw](const std::string& event) {
            if (event == "leave") Handle<RecordingContainer> again(raw);
        };
        root->AddChild(child);
        Manager().OnMouse(UI::kMouseMove, 5, 5, 0);
        child->RemoveFromParent();
    }
    const EventLog events = Take();
    EXPECT_EQ(std::count(events.begin(), events.end(), "child destroyed"), 1);
}

// A child that takes itself out of the tree while its parent walks the subtree (a popup that
// closes when it loses the focus) is freed at once: the walk must not touch it again, and the
// siblings after it are still told.
TEST_F(ContainerTest, AChildThatLeavesDuringASubtreeWalkIsNotTouchedAgain)
{
    UI::Font* title = ui.Font("ui/font/title");
    const struct Case {
        const char* name;
        const char* leavesOn;  // the child's event that makes it leave; null: losing the focus
        std::function<void(UI::Container&)> before;
        std::function<void(UI::Container&)> walk;
        EventLog expected;
    } cases[] = {
        {"hiding",
         nullptr,
         [](UI::Container&) {},
         [](UI::Container& parent) { parent.SetVisible(false); },
         {"a blur", "a destroyed", "c visible 0 inherited", "b visible 0 inherited",
          "parent visible 0"}},
        {"disabling",
         nullptr,
         [](UI::Container&) {},
         [](UI::Container& parent) { parent.SetEnabled(false); },
         {"a blur", "a destroyed", "c enabled 0 inherited", "b enabled 0 inherited",
          "parent enabled 0"}},
        {"showing",
         "visible 1 inherited",
         [](UI::Container& parent) { parent.SetVisible(false); },
         [](UI::Container& parent) { parent.SetVisible(true); },
         {"parent visible 1", "a visible 1 inherited", "a destroyed", "b visible 1 inherited",
          "c visible 1 inherited"}},
        {"enabling",
         "enabled 1 inherited",
         [](UI::Container& parent) { parent.SetEnabled(false); },
         [](UI::Container& parent) { parent.SetEnabled(true); },
         {"parent enabled 1", "a enabled 1 inherited", "a destroyed", "b enabled 1 inherited",
          "c enabled 1 inherited"}},
        {"a new font",
         "font",
         [](UI::Container&) {},
         [title](UI::Container& parent) { parent.ApplyFont(title); },
         {"parent font", "a font", "a destroyed", "b font", "c font"}},
    };
    for (const Case& k : cases) {
        auto parent = Make("parent"), b = Make("b"), c = Make("c");
        RecordingContainer* a = nullptr;
        {
            // After this scope the parent holds the only reference, so when a removes itself it is
            // freed at once.
            auto child = Make("a");  // held by the parent alone
            parent->AddChild(child);
            a = child.Get();
        }
        parent->AddChild(b);
        b->AddChild(c);
        // For showing and enabling, the parent is first hidden or disabled so that the walk is a
        // real change.
        k.before(*parent);
        // a removes itself on its own notice from the walk. When leavesOn is null it removes
        // itself on losing the focus, which hiding and disabling take away before any notice.
        if (k.leavesOn) {
            const std::string trigger = k.leavesOn;
            a->react = [a, trigger](const std::string& event) {
                if (event == trigger) a->RemoveFromParent();
            };
        } else {
            Manager().SetFocus(a);
            a->FocusLostCallback = [a] { a->RemoveFromParent(); };
        }
        Take();
        k.walk(*parent);
        EXPECT_EQ(Take(), k.expected) << k.name;
        // Only b remains, and c, below b, was still notified.
        EXPECT_EQ(parent->GetFirstChild(), b.Get()) << k.name;
        EXPECT_EQ(parent->GetLastChild(), b.Get()) << k.name;
    }
}

// A control that shows an enabled or a disabled look, decided the way every control does.
class LookControl : public UI::Container {
public:
    using Container::Container;
    // The look comes from LooksEnabled given only the new state. The steps below expect it to
    // equal IsEnabledInTree.
    void OnEnabledChanged(bool state, bool) override { looksEnabled = LooksEnabled(state); }
    bool looksEnabled = true;

protected:
    // Code outside the hierarchy cannot delete a LookControl or declare one on the stack, so it is
    // made through MakeHandle.
    ~LookControl() override = default;
};

TEST_F(ContainerTest, ControlsInsideADisabledContainerLookDisabled)
{
    auto root = Make("root"), panel = Make("panel");
    // Built without logging, through MakeHandle and the fixture's allocation info.
    auto control = UI::MakeHandle<LookControl>(Alloc());
    root->AddChild(panel);
    panel->AddChild(control);
    const struct Step {
        const char* name;
        std::function<void()> act;
        bool looksEnabled;
    } steps[] = {
        {"the panel is disabled", [&] { panel->SetEnabled(false); }, false},
        {"the panel is enabled again", [&] { panel->SetEnabled(true); }, true},
        {"the root is disabled", [&] { root->SetEnabled(false); }, false},
        {"the panel is disabled too", [&] { panel->SetEnabled(false); }, false},
        {"the root is enabled while the panel is not", [&] { root->SetEnabled(true); }, false},
        {"the control itself is disabled", [&] { control->SetEnabled(false); }, false},
        {"the panel is enabled, the control not", [&] { panel->SetEnabled(true); }, false},
        {"the control is enabled", [&] { control->SetEnabled(true); }, true},
    };
    // Each step keeps the state left by the earlier ones. For example, after the root is enabled
    // the panel is still disabled, so the control must still look disabled.
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(control->looksEnabled, step.looksEnabled) << step.name;
        EXPECT_EQ(control->looksEnabled, control->IsEnabledInTree()) << step.name;
    }
}

}  // namespace
