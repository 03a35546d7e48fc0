/*
 * Tests the table that names each key code and the matching done by HotkeyManager::Match, which
 * walks a Config::Table of hotkey entries and calls an IHotkeyCallback for one text entry whose
 * '+'-separated names fit the pressed key and modifiers. Each case builds a fresh table, wraps it
 * in a HotkeyManager and calls Match once. A Recorder collects the hotkey text and script of every
 * callback, so a test can assert that exactly one fired and which one. Later tests cover entries
 * that are not text, a callback that empties the table, and the default hotkeys.
 */
#include "views/HotkeyManager.h"

#include "config/String.h"
#include "config/Table.h"
#include "settings/AppConfig.h"
#include "ui/KeyCodes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr unsigned long kShift = HotkeyManager::kShift;
constexpr unsigned long kCtrl = HotkeyManager::kCtrl;
constexpr unsigned long kAlt = HotkeyManager::kAlt;

// Keeps one hotkey and one script per callback, in call order, so the two vectors stay the same
// length.
struct Recorder : IHotkeyCallback {
    void OnHotkey(Config::IVar& entry, const char* hotkey) override
    {
        hotkeys.push_back(hotkey);
        // AsString yields null for entries that are not text; the marker keeps scripts aligned
        // with hotkeys instead of skipping a slot.
        scripts.push_back(entry.AsString() ? entry.AsString()->Get() : L"<not text>");
    }
    std::vector<std::string> hotkeys;
    std::vector<std::wstring> scripts;
};

// Samples the edges of each named run: friendly names such as "Backspace", constant names such as
// "LBUTTON", and two-digit uppercase hex for the gaps, e.g. code 22 gives "0x16".
TEST(HotkeyKeyNames, FriendlyNamesConstantNamesAndHexForTheRest)
{
    const struct Case {
        int code;
        const char* name;
    } cases[] = {
        {0, "0x00"},
        {1, "LBUTTON"},
        {7, "0x07"},
        {8, "Backspace"},
        {9, "Tab"},
        {12, "CLEAR"},
        {13, "Enter"},
        {16, "Shift"},
        {17, "Ctrl"},
        {18, "Alt"},
        {19, "PAUSE"},
        {22, "0x16"},
        {27, "Esc"},
        {32, "Space"},
        {33, "Page Up"},
        {34, "Page Down"},
        {40, "Down"},
        {45, "Insert"},
        {46, "DELETE"},
        {47, "HELP"},
        {48, "0"},
        {57, "9"},
        {58, "0x3A"},
        {64, "0x40"},
        {65, "A"},
        {90, "Z"},
        {91, "LWIN"},
        {94, "0x5E"},
        {95, "SLEEP"},
        {96, "NUMPAD0"},
        {105, "NUMPAD9"},
        {106, "MULTIPLY"},
        {111, "DIVIDE"},
        {112, "F1"},
        {135, "F24"},
        {136, "0x88"},
        {143, "0x8F"},
        {144, "NUMLOCK"},
        {145, "SCROLL"},
        {150, "OEM_FJ_ROYA"},
        {151, "0x97"},
        {160, "LSHIFT"},
        {165, "RMENU"},
        {166, "BROWSER_BACK"},
        {183, "LAUNCH_APP2"},
        {184, "0xB8"},
        {186, "OEM_1"},
        {192, "OEM_3"},
        {193, "0xC1"},
        {218, "0xDA"},
        {219, "OEM_4"},
        {223, "OEM_8"},
        {224, "0xE0"},
        {225, "OEM_AX"},
        {231, "PACKET"},
        {232, "0xE8"},
        {233, "OEM_RESET"},
        {254, "OEM_CLEAR"},
        {255, "0xFF"},
    };
    for (const Case& c : cases) EXPECT_STREQ(kHotkeyKeyNames[c.code], c.name) << c.code;
    // The table holds 256 names for codes 0 to 255 and ends with a null, so index 256 is readable.
    EXPECT_EQ(kHotkeyKeyNames[256], nullptr);
}

// Uniqueness lets each name map back to a single code, and 31 characters is the longest name Match
// still recognises.
TEST(HotkeyKeyNames, EveryNameIsUniqueAndShortEnoughToBeRecognised)
{
    std::set<std::string> seen;
    for (int code = 0; code < 256; ++code) {
        ASSERT_NE(kHotkeyKeyNames[code], nullptr) << code;
        EXPECT_LE(std::strlen(kHotkeyKeyNames[code]), 31u) << code;
        EXPECT_TRUE(seen.insert(kHotkeyKeyNames[code]).second) << kHotkeyKeyNames[code];
    }
}

TEST(HotkeyManager, MatchesTheMultisetOfNamedKeysAgainstTheKeyAndItsModifiers)
{
    // A 32-character name is one past the 31-character limit, so Match treats it like an unknown
    // name.
    const std::string tooLong(32, 'M');
    const struct Case {
        const char* name;
        std::vector<std::string> entries;  // hotkey texts, each running "run <text>"
        int key;
        unsigned long modifiers;
        std::string matched;  // empty: no match
    } cases[] = {
        {"plain combination", {"Ctrl+Shift+M"}, 'M', kCtrl | kShift, "Ctrl+Shift+M"},
        {"names in any order", {"M+Shift+Ctrl"}, 'M', kCtrl | kShift, "M+Shift+Ctrl"},
        {"a named modifier must be held", {"Ctrl+M"}, 'M', 0, ""},
        {"no other modifier may be held", {"M"}, 'M', kCtrl, ""},
        {"all three modifiers",
         {"Alt+Ctrl+Shift+F5"},
         UI::kKeyF1 + 4,
         kAlt | kCtrl | kShift,
         "Alt+Ctrl+Shift+F5"},
        {"names are case-sensitive", {"ctrl+m"}, 'M', kCtrl, ""},
        {"unknown names only never match a real key", {"ctrl+m"}, 'M', 0, ""},
        {"unknown names are ignored", {"Foo+Ctrl+M"}, 'M', kCtrl, "Foo+Ctrl+M"},
        {"a name of 32 characters is ignored",
         {"Ctrl+" + tooLong + "+M"},
         'M',
         kCtrl,
         "Ctrl+" + tooLong + "+M"},
        {"friendly names with blanks", {"Ctrl+Page Up"}, UI::kKeyPageUp, kCtrl, "Ctrl+Page Up"},
        {"blanks around the separator are part of the name", {"Ctrl + M"}, 'M', kCtrl, ""},
        {"four names and nothing after them",
         {"Ctrl+Shift+Alt+M"},
         'M',
         kCtrl | kShift | kAlt,
         "Ctrl+Shift+Alt+M"},
        {"a fifth name after four", {"Ctrl+Shift+Alt+M+N"}, 'M', kCtrl | kShift | kAlt, ""},
        {"an unknown fifth name after four",
         {"Ctrl+Shift+Alt+M+Foo"},
         'M',
         kCtrl | kShift | kAlt,
         ""},
        {"a separator after four names", {"Ctrl+Shift+Alt+M+"}, 'M', kCtrl | kShift | kAlt, ""},
        {"unknown names before the fourth do not count",
         {"Foo+Ctrl+Bar+Shift+Alt+M"},
         'M',
         kCtrl | kShift | kAlt,
         "Foo+Ctrl+Bar+Shift+Alt+M"},
        {"the first in name order wins", {"M+Ctrl", "Ctrl+M"}, 'M', kCtrl, "Ctrl+M"},
        {"the visit goes on past entries that do not match", {"A", "B", "C"}, 'C', 0, "C"},
        {"a key outside the table", {"0xFF"}, 0x1FF, 0, ""},
        {"hex names", {"Ctrl+0x88"}, 0x88, kCtrl, "Ctrl+0x88"},
        {"an empty table", {}, 'M', 0, ""},
    };
    // Each entry's script is "run " plus its hotkey text, so checking the script proves the
    // callback got the entry whose name was reported.
    for (const Case& c : cases) {
        Config::Table table;
        for (const std::string& hotkey : c.entries)
            table.SetString(hotkey.c_str(), L"run " + std::wstring(hotkey.begin(), hotkey.end()));
        Recorder recorder;
        // Match returns true only when it called the callback.
        const bool matched = HotkeyManager(table).Match(c.key, c.modifiers, recorder);
        const std::string& expected = c.matched;
        EXPECT_EQ(matched, !expected.empty()) << c.name;
        if (expected.empty()) {
            EXPECT_TRUE(recorder.hotkeys.empty()) << c.name;
            continue;
        }
        // Even with several fitting entries, exactly one callback is expected: with "M+Ctrl" and
        // "Ctrl+M", "Ctrl+M" comes first in name order and wins.
        ASSERT_EQ(recorder.hotkeys.size(), 1u) << c.name;
        EXPECT_EQ(recorder.hotkeys[0], expected) << c.name;
        EXPECT_EQ(recorder.scripts[0], L"run " + std::wstring(expected.begin(), expected.end()))
            << c.name;
    }
}

// Match must pass over numbers, tables and bools even when their names fit the key.
TEST(HotkeyManager, EntriesThatAreNotTextAreSkipped)
{
    Config::Table table;
    table.AddNumber("Ctrl+F5", 1);  // a settings file may put anything into the table
    table.AddTable("F5+Ctrl+Foo");  // each comes before the text entry in name order
    table.AddBool("F5+Ctrl", true);
    // "ctrl" is unknown and ignored, so this text entry reduces to F5 with Ctrl held.
    table.SetString("F5+ctrl+Ctrl", L"refresh()");
    Recorder recorder;
    // UI::kKeyF1 + 4 is the code named "F5".
    EXPECT_TRUE(HotkeyManager(table).Match(UI::kKeyF1 + 4, kCtrl, recorder));
    ASSERT_EQ(recorder.hotkeys.size(), 1u);
    EXPECT_EQ(recorder.hotkeys[0], "F5+ctrl+Ctrl");
    EXPECT_EQ(recorder.scripts[0], L"refresh()");

    // A table with only entries that are not text yields no match for either fitting key, F5 or
    // F6.
    Config::Table onlyOthers;
    onlyOthers.AddNumber("Ctrl+F5", 1);
    onlyOthers.AddTable("Ctrl+F6");
    Recorder none;
    EXPECT_FALSE(HotkeyManager(onlyOthers).Match(UI::kKeyF1 + 4, kCtrl, none));
    EXPECT_FALSE(HotkeyManager(onlyOthers).Match(UI::kKeyF1 + 5, kCtrl, none));
    EXPECT_TRUE(none.hotkeys.empty());
}

// The callback runs Lua, which may change the hotkeys table: the walk is over by then.
TEST(HotkeyManager, TheCallbackMayChangeTheTable)
{
    // Empties the table from inside the callback, as a script changing the hotkeys would.
    struct Clearing : IHotkeyCallback {
        explicit Clearing(Config::Table& t) : table(t) {}
        void OnHotkey(Config::IVar& entry, const char* hotkey) override
        {
            script = entry.AsString()->Get();
            name = hotkey;
            table.Clear();
        }
        Config::Table& table;
        std::wstring script;
        std::string name;
    };
    Config::Table table;
    for (const char* hotkey : {"A", "Ctrl+M", "Z"}) table.SetString(hotkey, L"x");
    // Setting "Ctrl+M" again replaces its text, so the table still holds three entries and the
    // callback must see "clear()".
    table.SetString("Ctrl+M", L"clear()");
    Clearing callback(table);
    EXPECT_TRUE(HotkeyManager(table).Match('M', kCtrl, callback));
    EXPECT_EQ(callback.name, "Ctrl+M");
    EXPECT_EQ(callback.script, L"clear()");
    // The table is now empty, yet Match still reported the call it made.
    EXPECT_EQ(table.GetChildCount(), 0u);
}

TEST(HotkeyManager, TheDefaultHotkeysMatchTheirKeys)
{
    Config::Table table;
    InitDefaultHotkeys(table);
    const struct Case {
        int key;
        unsigned long modifiers;
        const wchar_t* script;
    } cases[] = {
        {'C', kCtrl | kShift, L"actions.capture_frame.run()"},
        {'P', kCtrl | kShift, L"actions.pause.run()"},
        {'T', kCtrl | kShift, L"actions.capture_trace.run()"},
        {'E', kCtrl | kShift, L"csv_export()"},
        {'N', kCtrl, L"actions.switch_profiled_ctx.run()"},
        {'M', kCtrl | kShift, L"switch_metric_set()"},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        EXPECT_TRUE(HotkeyManager(table).Match(c.key, c.modifiers, recorder)) << c.key;
        ASSERT_EQ(recorder.scripts.size(), 1u) << c.key;
        EXPECT_EQ(recorder.scripts[0], c.script) << c.key;
    }
    Recorder recorder;
    // Ctrl+Shift+N fits no default, because Shift is held and the Ctrl+N entry does not name it.
    EXPECT_FALSE(HotkeyManager(table).Match('N', kCtrl | kShift, recorder));
}

}  // namespace
