#pragma once
// What a key press on the main window does. The fixed keys come first and never reach the user's
// hotkeys: F1 opens the documentation page of what is on screen, Ctrl+F1 toggles the "Keyboard
// Shortcuts" dialog on the monitoring screen (or opens the settings on the connection screen), F2
// is reserved, Esc deselects the application on the monitoring screen (during a drag the window
// manager takes it to end the drag), backquote shows or hides the console. Every other key
// counts towards the hidden console key sequence and then goes to the hotkeys table.
#include "config/String.h"

struct DesktopKeyState {
    // The main window's: 0 connection screen, 1 sliding to the monitoring screen, 2 sliding
    // back, 3 monitoring screen.
    int viewState = 0;
    // The connection dialog's application list is in view or coming into view.
    bool applicationListShown = false;
    bool settingsOpen = false;
    // The connection's address has the scheme "android".
    bool android = false;
};

enum class DesktopKeyAction {
    kHelp,             // open HelpPage
    kToggleShortcuts,  // the "Keyboard Shortcuts" dialog
    kOpenSettings,
    kDeselect,       // back to the application list
    kToggleConsole,  // not handled when there is no console
    kSwallow,        // handled, nothing to do
    kOther,          // the console key sequence, then the hotkeys
};

DesktopKeyAction ClassifyDesktopKey(int key, int modifiers, const DesktopKeyState& state);

// The catalogue entry whose text names the documentation page for F1.
const Config::String& HelpPage(const DesktopKeyState& state);
