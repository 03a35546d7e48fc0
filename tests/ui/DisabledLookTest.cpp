// Every control shows its disabled look while it or any container above it is disabled, and
// its enabled look again only when the whole chain is enabled.
#include "tests/support/UiTestContext.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/Edit.h"
#include "ui/ImageButton.h"
#include "ui/RangeSlider.h"
#include "ui/ScrollBar.h"
#include "ui/TextButton.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using UI::Handle;

// One row per kind of control: make builds the control without a parent, and looksDisabled reads
// its disabled look back.
struct Control {
    const char* name;
    std::function<Handle<UI::Container>(UI::Context&)> make;
    // True while the control shows its disabled look.
    std::function<bool(UI::Container&)> looksDisabled;
};

// A button counts as disabled only when both its state and the frame of its background layer are
// kDisabled.
bool ButtonLooksDisabled(UI::Container& c)
{
    auto& button = static_cast<UI::ButtonBase&>(c);
    return button.GetState() == UI::ButtonBase::kDisabled &&
           button.GetFrame(UI::Window::kBackgroundLayer) == UI::ButtonBase::kDisabled;
}

const Control kControls[] = {
    {"push button", [](UI::Context& c) { return UI::Button::Create({&c}, L"OK", 0, 0, -1, -1); },
     ButtonLooksDisabled},
    {"text button", [](UI::Context& c) { return UI::TextButton::Create({&c}, L"link", 0, 0); },
     [](UI::Container& c) {
         // A text button is judged by its state alone.
         return static_cast<UI::ButtonBase&>(c).GetState() == UI::ButtonBase::kDisabled;
     }},
    {"check box", [](UI::Context& c) { return UI::CheckBox::Create({&c}, L"box", 0, 0); },
     ButtonLooksDisabled},
    {"edit", [](UI::Context& c) { return UI::Edit::Create({&c}, 0, 0, 50); },
     [](UI::Container& c) {
         // Background frame 1 of the edit is its disabled look.
         return static_cast<UI::Edit&>(c).GetFrame(UI::Window::kBackgroundLayer) == 1;
     }},
    {"range slider",
     [](UI::Context& c) {
         const std::wstring labels[] = {L"1", L"2", L"3"};
         auto slider = UI::RangeSlider::Create({&c}, L"", 0, 0, 200, 40);
         // The labels are set so that the slider is fully built; it looks disabled only when both
         // of its thumbs do.
         slider->SetLabels(3, labels);
         return slider;
     },
     [](UI::Container& c) {
         auto& slider = static_cast<UI::RangeSlider&>(c);
         return ButtonLooksDisabled(*slider.GetLeftThumb()) &&
                ButtonLooksDisabled(*slider.GetRightThumb());
     }},
    {"image button",
     [](UI::Context& c) { return UI::ImageButton::Create({&c}, "ui/scroll_up", 0, 0); },
     ButtonLooksDisabled},
    {"scroll bar", [](UI::Context& c) { return UI::ScrollBarVertical::Create({&c}, 0, 0, 100); },
     [](UI::Container& c) {
         auto& bar = static_cast<UI::ScrollBarBase&>(c);
         // A scroll bar needs background frame 2 and a disabled thumb.
         return bar.GetFrame(UI::Window::kBackgroundLayer) == 2 &&
                bar.GetThumb()->GetState() == UI::ButtonBase::kDisabled;
     }},
};

TEST(DisabledLookTest, ControlsFollowTheEnabledStateOfTheWholeChain)
{
    for (const Control& control : kControls) {
        // Each control gets a new context, so no state carries over from one control to the next.
        test::UiTestContext ui;
        auto outer = UI::Container::Create({&ui.Context()});
        auto inner = UI::Container::Create({&ui.Context()});
        outer->AddChild(inner);
        Handle<UI::Container> c = control.make(ui.Context());
        inner->AddChild(c);
        // ASSERT stops the whole test if a control starts out looking disabled, since every check
        // after it would mean nothing.
        ASSERT_FALSE(control.looksDisabled(*c)) << control.name;

        // Only the grandparent is disabled, yet the look must reach two levels down.
        outer->SetEnabled(false);
        EXPECT_TRUE(control.looksDisabled(*c)) << control.name << ": grandparent disabled";
        // The disabled container moves from outer to inner, and at no point is the chain fully
        // enabled.
        inner->SetEnabled(false);
        outer->SetEnabled(true);
        EXPECT_TRUE(control.looksDisabled(*c)) << control.name << ": parent still disabled";
        inner->SetEnabled(true);
        EXPECT_FALSE(control.looksDisabled(*c)) << control.name << ": all enabled";

        // The control's own flag must survive its ancestors being switched off and on again.
        c->SetEnabled(false);
        outer->SetEnabled(false);
        outer->SetEnabled(true);
        EXPECT_TRUE(control.looksDisabled(*c)) << control.name << ": itself disabled";
        c->SetEnabled(true);
        EXPECT_FALSE(control.looksDisabled(*c)) << control.name << ": enabled again";
    }
}

}  // namespace
