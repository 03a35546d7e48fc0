/*
 * Maps a key, its modifiers and the window's state to one action, and the window's state to its F1
 * help entry; both read the view-state numbers that DesktopKeyState lists.
 */
#include "app/DesktopKeys.h"

#include "config/MessageCatalogue.h"
#include "ui/KeyCodes.h"

namespace {

// Assumes that F2's key code directly follows F1's.
constexpr int kKeyF2 = UI::kKeyF1 + 1;
constexpr int kConnectionShown = 0;
constexpr int kSlidingBack = 2;
constexpr int kMonitoringShown = 3;

}  // namespace

DesktopKeyAction ClassifyDesktopKey(int key, int modifiers, const DesktopKeyState& state)
{
    // Only the Ctrl bit is tested, so other modifiers held with it do not matter: Ctrl+Shift+F1
    // counts as Ctrl+F1.
    const bool ctrl = (modifiers & UI::kModifierControl) != 0;
    switch (key) {
    case UI::kKeyF1:
        if (!ctrl) return DesktopKeyAction::kHelp;
        if (state.viewState == kMonitoringShown) return DesktopKeyAction::kToggleShortcuts;
        if (state.viewState == kConnectionShown && !state.applicationListShown)
            return DesktopKeyAction::kOpenSettings;
        // Ctrl+F1 does nothing while sliding (1 or 2), or while the application list is shown on
        // the connection screen.
        return DesktopKeyAction::kSwallow;
    case kKeyF2:
        return DesktopKeyAction::kSwallow;
    case UI::kKeyEscape:
        return state.viewState == kMonitoringShown ? DesktopKeyAction::kDeselect
                                                   : DesktopKeyAction::kSwallow;
    case UI::kKeyBackquote:
        // The test is for no modifiers at all, so Shift+backquote is swallowed and not passed on.
        return modifiers == 0 ? DesktopKeyAction::kToggleConsole : DesktopKeyAction::kSwallow;
    default:
        return DesktopKeyAction::kOther;
    }
}

const Config::String& HelpPage(const DesktopKeyState& state)
{
    const auto& pages = g_strOrv.desktop;
    // While sliding towards the monitoring screen (1), the connection-side pages below still
    // apply.
    if (state.viewState == kSlidingBack || state.viewState == kMonitoringShown)
        return state.android ? *pages.help_monitoring_android : *pages.help_monitoring;
    if (state.applicationListShown)
        return state.android ? *pages.help_app_list_android : *pages.help_app_list;
    if (state.settingsOpen) return *pages.help_settings;
    return state.android ? *pages.help_connection_android : *pages.help_connection;
}
