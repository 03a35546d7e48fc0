/*
 * Match turns a key press into four key codes: the key, then 16, 17 and 18 for Shift, Ctrl and
 * Alt, or zero for each modifier that is absent. It sorts them in descending order and walks the
 * hotkeys table with MatchVisitor, which parses each text entry's name into codes the same way.
 * Sorting and zero padding on both sides make the order of names irrelevant. For example,
 * "Shift+Ctrl+M" and "Ctrl+Shift+M" both give {77, 17, 16, 0}. The callback runs only after the
 * walk has ended.
 */
#include "views/HotkeyManager.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// clang-format off
const char* const kHotkeyKeyNames[257] = {
    /*   0 */ "0x00", "LBUTTON", "RBUTTON", "CANCEL",
    /*   4 */ "MBUTTON", "XBUTTON1", "XBUTTON2", "0x07",
    /*   8 */ "Backspace", "Tab", "0x0A", "0x0B",
    /*  12 */ "CLEAR", "Enter", "0x0E", "0x0F",
    /*  16 */ "Shift", "Ctrl", "Alt", "PAUSE",
    /*  20 */ "CAPITAL", "KANA", "0x16", "JUNJA",
    /*  24 */ "FINAL", "HANJA", "0x1A", "Esc",
    /*  28 */ "CONVERT", "NONCONVERT", "ACCEPT", "MODECHANGE",
    /*  32 */ "Space", "Page Up", "Page Down", "End",
    /*  36 */ "Home", "Left", "Up", "Right",
    /*  40 */ "Down", "SELECT", "PRINT", "EXECUTE",
    /*  44 */ "SNAPSHOT", "Insert", "DELETE", "HELP",
    /*  48 */ "0", "1", "2", "3",
    /*  52 */ "4", "5", "6", "7",
    /*  56 */ "8", "9", "0x3A", "0x3B",
    /*  60 */ "0x3C", "0x3D", "0x3E", "0x3F",
    /*  64 */ "0x40", "A", "B", "C",
    /*  68 */ "D", "E", "F", "G",
    /*  72 */ "H", "I", "J", "K",
    /*  76 */ "L", "M", "N", "O",
    /*  80 */ "P", "Q", "R", "S",
    /*  84 */ "T", "U", "V", "W",
    /*  88 */ "X", "Y", "Z", "LWIN",
    /*  92 */ "RWIN", "APPS", "0x5E", "SLEEP",
    /*  96 */ "NUMPAD0", "NUMPAD1", "NUMPAD2", "NUMPAD3",
    /* 100 */ "NUMPAD4", "NUMPAD5", "NUMPAD6", "NUMPAD7",
    /* 104 */ "NUMPAD8", "NUMPAD9", "MULTIPLY", "ADD",
    /* 108 */ "SEPARATOR", "SUBTRACT", "DECIMAL", "DIVIDE",
    /* 112 */ "F1", "F2", "F3", "F4",
    /* 116 */ "F5", "F6", "F7", "F8",
    /* 120 */ "F9", "F10", "F11", "F12",
    /* 124 */ "F13", "F14", "F15", "F16",
    /* 128 */ "F17", "F18", "F19", "F20",
    /* 132 */ "F21", "F22", "F23", "F24",
    /* 136 */ "0x88", "0x89", "0x8A", "0x8B",
    /* 140 */ "0x8C", "0x8D", "0x8E", "0x8F",
    /* 144 */ "NUMLOCK", "SCROLL", "OEM_NEC_EQUAL", "OEM_FJ_MASSHOU",
    /* 148 */ "OEM_FJ_TOUROKU", "OEM_FJ_LOYA", "OEM_FJ_ROYA", "0x97",
    /* 152 */ "0x98", "0x99", "0x9A", "0x9B",
    /* 156 */ "0x9C", "0x9D", "0x9E", "0x9F",
    /* 160 */ "LSHIFT", "RSHIFT", "LCONTROL", "RCONTROL",
    /* 164 */ "LMENU", "RMENU", "BROWSER_BACK", "BROWSER_FORWARD",
    /* 168 */ "BROWSER_REFRESH", "BROWSER_STOP", "BROWSER_SEARCH", "BROWSER_FAVORITES",
    /* 172 */ "BROWSER_HOME", "VOLUME_MUTE", "VOLUME_DOWN", "VOLUME_UP",
    /* 176 */ "MEDIA_NEXT_TRACK", "MEDIA_PREV_TRACK", "MEDIA_STOP", "MEDIA_PLAY_PAUSE",
    /* 180 */ "LAUNCH_MAIL", "LAUNCH_MEDIA_SELECT", "LAUNCH_APP1", "LAUNCH_APP2",
    /* 184 */ "0xB8", "0xB9", "OEM_1", "OEM_PLUS",
    /* 188 */ "OEM_COMMA", "OEM_MINUS", "OEM_PERIOD", "OEM_2",
    /* 192 */ "OEM_3", "0xC1", "0xC2", "0xC3",
    /* 196 */ "0xC4", "0xC5", "0xC6", "0xC7",
    /* 200 */ "0xC8", "0xC9", "0xCA", "0xCB",
    /* 204 */ "0xCC", "0xCD", "0xCE", "0xCF",
    /* 208 */ "0xD0", "0xD1", "0xD2", "0xD3",
    /* 212 */ "0xD4", "0xD5", "0xD6", "0xD7",
    /* 216 */ "0xD8", "0xD9", "0xDA", "OEM_4",
    /* 220 */ "OEM_5", "OEM_6", "OEM_7", "OEM_8",
    /* 224 */ "0xE0", "OEM_AX", "OEM_102", "ICO_HELP",
    /* 228 */ "ICO_00", "PROCESSKEY", "ICO_CLEAR", "PACKET",
    /* 232 */ "0xE8", "OEM_RESET", "OEM_JUMP", "OEM_PA1",
    /* 236 */ "OEM_PA2", "OEM_PA3", "OEM_WSCTRL", "OEM_CUSEL",
    /* 240 */ "OEM_ATTN", "OEM_FINISH", "OEM_COPY", "OEM_AUTO",
    /* 244 */ "OEM_ENLW", "OEM_BACKTAB", "ATTN", "CRSEL",
    /* 248 */ "EXSEL", "EREOF", "PLAY", "ZOOM",
    /* 252 */ "NONAME", "PA1", "OEM_CLEAR", "0xFF",
    nullptr,
};
// clang-format on

namespace {

constexpr size_t kMaxNames = 4;
// Names longer than this count as unknown without searching the table.
constexpr size_t kMaxNameLength = 31;

using KeyCodes = std::array<int, kMaxNames>;

KeyCodes Descending(KeyCodes codes)
{
    // Sorting puts the zero padding last, so equal sets of codes compare equal as arrays whatever
    // order they were written in.
    std::sort(codes.begin(), codes.end(), std::greater<int>());
    return codes;
}

int FindKeyCode(std::string_view name)
{
    // The null entry after index 255 ends the search, so a found code is always 0 to 255; the
    // first equal name wins.
    for (int code = 0; kHotkeyKeyNames[code]; ++code)
        if (name == kHotkeyKeyNames[code]) return code;
    // -1 marks an unknown name, which ParseHotkey skips rather than rejecting the entry.
    return -1;
}

// The codes a hotkey text names, padded with zeros, in descending order. Unknown and over-long
// names are skipped; text after a fourth known name makes the entry unmatchable (nullopt).
std::optional<KeyCodes> ParseHotkey(std::string_view text)
{
    KeyCodes codes{};
    size_t count = 0;
    // Each '+' ends a name, so "Ctrl++A" yields "Ctrl", "" and "A"; the empty name is unknown,
    // giving {65, 17, 0, 0}.
    for (size_t begin = 0;;) {
        const size_t plus = text.find('+', begin);
        const size_t end = plus == std::string_view::npos ? text.size() : plus;
        const std::string_view name = text.substr(begin, end - begin);
        const int code = name.size() <= kMaxNameLength ? FindKeyCode(name) : -1;
        if (code >= 0) {
            codes[count++] = code;
            // A fifth known name would write past codes[3], so any text after the fourth known
            // name, even a trailing '+' or an unknown name, rejects the entry.
            if (count == kMaxNames && end < text.size()) return std::nullopt;
        }
        // An empty text is one empty, unknown name and so parses to all zeros.
        if (end == text.size()) return Descending(codes);
        // Skips the '+' so the next name starts after it.
        begin = end + 1;
    }
}

class MatchVisitor : public Config::ITableVisitor {
public:
    explicit MatchVisitor(const KeyCodes& pressed) : pressed_(pressed) {}

    // Returning false once matched ends the walk, so the first entry in visit order wins.
    bool Visit(Config::IVar* var, const char* name) override
    {
        // Only texts are hotkeys: the settings file may put anything into the table.
        if (var->GetType() != Config::VarString) return true;
        if (ParseHotkey(name) != pressed_) return true;
        entry = var;
        // Copied into a std::string because Match uses it after the walk, when only this copy is
        // kept.
        hotkey = name;
        return false;
    }

    Config::IVar* entry = nullptr;
    std::string hotkey;

private:
    KeyCodes pressed_;
};

}  // namespace

bool HotkeyManager::Match(int key, unsigned long modifiers, IHotkeyCallback& callback)
{
    // Example: key 77 with kCtrl | kShift (3) gives {77, 16, 17, 0}, sorted to {77, 17, 16, 0}.
    const KeyCodes pressed =
        Descending({key, (modifiers & kShift) ? 16 : 0, (modifiers & kCtrl) ? 17 : 0,
                    (modifiers & kAlt) ? 18 : 0});
    MatchVisitor visitor(pressed);
    table_.ForEach(&visitor);
    // With no match the callback is never called.
    if (!visitor.entry) return false;
    // Called after the walk: the Lua it runs may change the table.
    callback.OnHotkey(*visitor.entry, visitor.hotkey.c_str());
    return true;
}
