#pragma once
// The toolkit's key codes (the Windows virtual-key numbering) that the X11 layer produces,
// and the modifier bits of key events.
namespace UI {

enum KeyCode : int {
    kKeyBackspace = 8,
    kKeyTab = 9,
    kKeyEnter = 13,
    kKeyShift = 16,  // IsKeyDown's code for either Shift key
    kKeyControl = 17,
    kKeyPause = 19,
    kKeyCapsLock = 20,
    kKeyEscape = 27,
    kKeySpace = 32,
    kKeyPageUp = 33,
    kKeyPageDown = 34,
    kKeyEnd = 35,
    kKeyHome = 36,
    kKeyLeft = 37,
    kKeyUp = 38,
    kKeyRight = 39,
    kKeyDown = 40,
    kKeyInsert = 45,
    kKeyDelete = 46,
    kKeyA = 65,            // to kKeyA + 25 for Z
    kKeyF1 = 112,          // to kKeyF1 + 11 for F12
    kKeyShiftPress = 160,  // the key events of either Shift key
    kKeyBackquote = 192,
};

constexpr int kModifierShift = 1;
constexpr int kModifierControl = 2;
constexpr int kModifierAlt = 4;

}  // namespace UI
