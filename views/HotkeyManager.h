#pragma once
// Matches one key press against the hotkeys table: each text entry is named by its key
// combination ("Ctrl+Shift+M", names in any order, at most four) and holds the Lua text to run.
// Built on the stack for each key press.
#include "config/IVar.h"

#include <cstdint>

// The key names by key code 0 to 255 (the toolkit's key codes), followed by a null entry.
extern const char* const kHotkeyKeyNames[257];

class IHotkeyCallback {
public:
    // entry is the table's child, hotkey its name.
    virtual void OnHotkey(Config::IVar& entry, const char* hotkey) = 0;

protected:
    ~IHotkeyCallback() = default;
};

class HotkeyManager {
public:
    // Modifier bits of Match.
    static constexpr unsigned long kShift = 1;
    static constexpr unsigned long kCtrl = 2;
    static constexpr unsigned long kAlt = 4;

    explicit HotkeyManager(Config::IVarTable& table) : table_(table) {}

    // Visits the entries in name order; the first text entry whose key codes, padded with
    // zeros, equal the key with its modifiers goes to the callback. True when one matched.
    bool Match(int key, unsigned long modifiers, IHotkeyCallback& callback);

private:
    Config::IVarTable& table_;
};
