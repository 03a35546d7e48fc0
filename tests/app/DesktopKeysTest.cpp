/*
 * Checks the desktop's key routing. ClassifyDesktopKey maps a key, its modifiers and a
 * DesktopKeyState to an action, and HelpPage picks the help text for the screen from the same
 * state. Fixed keys such as F1, F2, Esc and backquote are settled there, and kOther marks the keys
 * left for the hotkeys.
 */
#include "app/DesktopKeys.h"

#include "config/MessageCatalogue.h"
#include "ui/KeyCodes.h"

#include <gtest/gtest.h>

namespace {

using Action = DesktopKeyAction;
constexpr int kCtrl = UI::kModifierControl;
constexpr int kShift = UI::kModifierShift;

// The view state comes first. As the case names show, 0 is the connection screen, 1 sliding in, 2
// sliding back and 3 monitoring.
DesktopKeyState State(int viewState, bool applicationList = false, bool settings = false,
                      bool android = false)
{
    return {viewState, applicationList, settings, android};
}

TEST(DesktopKeys, FixedKeysComeBeforeTheHotkeys)
{
    struct Case {
        const char* name;
        int key;
        int modifiers;
        DesktopKeyState state;
        Action expected;
    };
    // Ctrl+F1's result depends on the screen: swallowed while either slide runs or the application
    // list is up, and Shift does not change that. F2 is swallowed with or without Ctrl. A
    // swallowed key never reaches the hotkeys.
    const Case cases[] = {
        {"F1 anywhere", UI::kKeyF1, 0, State(0), Action::kHelp},
        {"F1 with Shift", UI::kKeyF1, kShift, State(3), Action::kHelp},
        {"Ctrl+F1 on the monitoring screen", UI::kKeyF1, kCtrl, State(3), Action::kToggleShortcuts},
        {"Ctrl+F1 on the connection screen", UI::kKeyF1, kCtrl, State(0), Action::kOpenSettings},
        {"Ctrl+F1 over the application list", UI::kKeyF1, kCtrl, State(0, true), Action::kSwallow},
        {"Ctrl+F1 while sliding in", UI::kKeyF1, kCtrl, State(1), Action::kSwallow},
        {"Ctrl+F1 while sliding back", UI::kKeyF1, kCtrl | kShift, State(2), Action::kSwallow},
        {"F2", UI::kKeyF1 + 1, 0, State(3), Action::kSwallow},
        {"Ctrl+F2", UI::kKeyF1 + 1, kCtrl, State(3), Action::kSwallow},
        {"Esc on the monitoring screen", UI::kKeyEscape, 0, State(3), Action::kDeselect},
        {"Esc on the connection screen", UI::kKeyEscape, 0, State(0), Action::kSwallow},
        {"Esc while sliding in", UI::kKeyEscape, 0, State(1), Action::kSwallow},
        {"backquote", UI::kKeyBackquote, 0, State(0), Action::kToggleConsole},
        {"backquote with Shift", UI::kKeyBackquote, kShift, State(3), Action::kSwallow},
        {"a letter", 'T', 0, State(3), Action::kOther},
        {"a hotkey", 'M', kCtrl | kShift, State(3), Action::kOther},
        {"F3", UI::kKeyF1 + 2, 0, State(0), Action::kOther},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyDesktopKey(c.key, c.modifiers, c.state), c.expected) << c.name;
}

TEST(DesktopKeys, HelpPageFollowsTheScreen)
{
    const auto& pages = g_strOrv.desktop;
    struct Case {
        const char* name;
        DesktopKeyState state;
        const Config::String* expected;
    };
    // An open application list wins over settings, settings win over Android and the slide, and
    // view state 3, or 2 while sliding back, gives a monitoring page even with the list or
    // settings flags set.
    const Case cases[] = {
        {"connection", State(0), pages.help_connection},
        {"connection, Android", State(0, false, false, true), pages.help_connection_android},
        {"settings open", State(0, false, true), pages.help_settings},
        {"settings open, Android", State(1, false, true, true), pages.help_settings},
        {"application list", State(0, true, true), pages.help_app_list},
        {"application list, Android", State(1, true, false, true), pages.help_app_list_android},
        {"monitoring", State(3, true, true), pages.help_monitoring},
        {"sliding back, Android", State(2, false, false, true), pages.help_monitoring_android},
    };
    // Compares addresses, so the page returned must be the catalogue's own string object, not a
    // copy.
    for (const Case& c : cases) EXPECT_EQ(&HelpPage(c.state), c.expected) << c.name;
}

}  // namespace
