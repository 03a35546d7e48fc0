/*
 * Tests ScriptConsole against a Lua host: lines typed into the console, scripts run as coroutines,
 * hotkey chunks, autocompletion through a script-defined autocomplete global, the hidden key
 * sequence and the console window's show and hide. The fixture gives the host the console's
 * logger, loads the autocomplete script and then drains the buffer, so each test sees only its own
 * output through Lines(). Most cases also check that lua_gettop is 0 afterwards, so no call may
 * leave values on the Lua stack.
 */
#include "app/ScriptConsole.h"

#include "app/MyConsoleHistory.h"
#include "config/String.h"
#include "settings/AppConfig.h"
#include "tests/support/LuaScriptHost.h"
#include "tests/support/UiTestContext.h"
#include "ui/FontRegistry.h"
#include "ui/WindowManager.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class ScriptConsoleTest : public testing::Test {
protected:
    ScriptConsoleTest()
    {
        // Makes the console's logger reachable from the host under the name CONSOLE before the
        // autocomplete script is loaded.
        host.SetEntry("CONSOLE", static_cast<IMessageLogger*>(&console.GetLogger()));
        console.LoadAutocompleteScript();
        // Discards whatever the setup printed, so the first Lines() in a test reports only that
        // test's output.
        Lines();
    }

    // The lines added since the last call as "colour:text", joined by "|".
    std::string Lines()
    {
        std::string text;
        // Only lines from seen_ on are reported, with "|" between them: a colour-0 "a" followed by
        // a colour-3 "err" gives "0:a|3:err", and no new lines give "".
        for (uint32_t i = seen_; i < buffer.LineCount(); ++i) {
            if (i > seen_) text += "|";
            text +=
                std::to_string(buffer.LineColorIndex(i)) + ":" + Utf8::FromWide(buffer.LineText(i));
        }
        seen_ = buffer.LineCount();
        return text;
    }
    std::string Global(const char* name)
    {
        lua_getglobal(host.get(), name);
        // lua_tostring gives null for anything but a string or number, so nil, tables and booleans
        // all read as "nil".
        const char* text = lua_tostring(host.get(), -1);
        std::string value = text ? text : "nil";
        // Pops the value that lua_getglobal pushed, keeping the stack at the depth the tests
        // expect.
        lua_pop(host.get(), 1);
        return value;
    }

    LuaScriptHost host;
    UI::ConsoleBuffer buffer{100, 1000};
    // Declared after host and buffer because members are built in declaration order and the
    // console's constructor takes both.
    ScriptConsole console{host.get(), buffer};

private:
    // Index of the first buffer line that Lines() has not yet reported.
    uint32_t seen_ = 0;
};

TEST_F(ScriptConsoleTest, ConsoleLinesRunAsExpressionsOrStatements)
{
    struct Case {
        const char* line;
        const char* printed;
    };
    // Colour 0 is ordinary output and colour 3 is an error; load errors carry a "syntax error"
    // prefix, while runtime errors show only Lua's message.
    const Case cases[] = {
        {"1+2", "0:3"},
        {"x = 1", ""},
        {"print('a', x)", "0:a 1"},
        // A call is a statement: it runs and prints nothing of its own; a bare name is no
        // statement, so its value is printed.
        {"string.rep('W', 5)", ""},
        {"print(string.rep('W', 5))", "0:WWWWW"},
        {"x", "0:1"},
        {"x +", "3:syntax error [string \"x +\"]:1: syntax error near '+'"},
        {"error('boom')", "3:[string \"error('boom')\"]:1: boom"},
        {"local y = nil + 1",
         "3:[string \"local y = nil + 1\"]:1: attempt to perform arithmetic on "
         "a nil value"},
        {"", ""},
    };
    for (const Case& c : cases) {
        console.OnConsoleInput(Utf8::ToWide(c.line));
        EXPECT_EQ(Lines(), c.printed) << c.line;
        EXPECT_EQ(lua_gettop(host.get()), 0) << c.line << ": the stack is left clean";
    }
    // Globals set by one line stay visible to later lines, so "x = 1" is still 1 here.
    EXPECT_EQ(Global("x"), "1");
}

TEST_F(ScriptConsoleTest, ScriptsRunAsCoroutinesThatMayWait)
{
    // async.sleep suspends the coroutine: nothing follows "before" until the host's updates add up
    // past one second.
    console.RunScript("print('before') async.sleep(1) print('after')");
    EXPECT_EQ(Lines(), "0:before");
    EXPECT_EQ(host.Update(0.5), "");
    EXPECT_EQ(Lines(), "");
    // 0.5 + 0.6 = 1.1 seconds is past the sleep, so this update resumes the script and prints
    // "after".
    EXPECT_EQ(host.Update(0.6), "");
    EXPECT_EQ(Lines(), "0:after");

    console.RunScript("for");
    EXPECT_EQ(Lines(), "3:syntax error [string \"for\"]:1: <name> expected near <eof>");
    // The error value is a table, not text, so nothing is printed.
    console.RunScript("error({})");
    EXPECT_EQ(Lines(), "") << "an error that is not a text prints nothing";
    EXPECT_EQ(lua_gettop(host.get()), 0);
}

// A hotkey's error is printed into the console and handed back, for the status bar.
TEST_F(ScriptConsoleTest, HotkeysRunTheirTextChunks)
{
    // The hotkey's chunk comes from a Config::String, and the hotkey's name ("Ctrl+M") becomes the
    // chunk name shown in error messages.
    Config::String entry;
    entry.SetValue(L"hits = (hits or 0) + 1");
    EXPECT_EQ(console.OnHotkey(entry, "Ctrl+M"), "");
    EXPECT_EQ(console.OnHotkey(entry, "Ctrl+M"), "");
    // Both calls ran the same chunk against the same globals, so hits went 1 then 2.
    EXPECT_EQ(Global("hits"), "2");
    EXPECT_EQ(Lines(), "");

    struct Case {
        const wchar_t* text;
        const char* error;  // "": none that is a text
    };
    const Case cases[] = {
        {L"hits = ", "[string \"Ctrl+M\"]:1: unexpected symbol near <eof>"},
        {L"error('no')", "[string \"Ctrl+M\"]:1: no"},
        {L"\x1bLua binary", "attempt to load a binary chunk (mode is 't')"},
        {L"error({})", ""},
    };
    for (const Case& c : cases) {
        entry.SetValue(c.text);
        EXPECT_EQ(console.OnHotkey(entry, "Ctrl+M"), c.error) << c.error;
        // A text error is both returned and printed in colour 3; a table error gives "" on both
        // sides.
        EXPECT_EQ(Lines(), *c.error ? std::string("3:") + c.error : "") << c.error;
    }
    EXPECT_EQ(lua_gettop(host.get()), 0);
}

TEST_F(ScriptConsoleTest, CompletesFromTheScript)
{
    // bad's __index always raises, which exercises the "field could not be indexed" report below.
    ASSERT_EQ(host.Run("mytable = {} mynumber = 5 zz1 = 'a' zz2 = 2 zz3 = true zz4 = {} zz5 = "
                       "print bad = setmetatable({}, {__index = function() error('no') end})"),
              "");
    struct Case {
        const char* line;
        int cursor;  // -1: the line's end
        bool completed;
        const char* result;
        int newCursor;
        const char* printed;
    };
    // A single match completes in full and moves the cursor past it ("string.format()" is 15
    // long); functions get "()", tables ".", other values and keywords a space. Several matches
    // extend the line to their common prefix and are listed after a "--" line, with values shown
    // for non-functions.
    const Case cases[] = {
        {"string.form", -1, true, "string.format()", 15, ""},
        {"string.f", -1, true, "string.f", 8, "0:--|0:? string.find|0:? string.format"},
        {"x = myt", -1, true, "x = mytable.", 12, ""},
        {"myn", -1, true, "mynumber ", 9, ""},
        {"whi", -1, true, "while ", 6, ""},
        {"string.whi", -1, false, "", 0, ""},
        {"z", -1, true, "zz", 2,
         "0:--|0:? zz1 = \"a\"|0:? zz2 = 2|0:? zz3 = true|0:? zz4 = {}|0:? zz5"},
        {"string . up", -1, true, "string . upper()", 16, ""},
        {"string.form + 1", 11, true, "string.format() + 1", 15, ""},
        {"nosuch.x", -1, false, "", 0, ""},
        {"mytab.x", -1, false, "", 0, "0:?? mytable"},
        {"bad.y.x", -1, false, "", 0, "0:field could not be indexed"},
        {"'a' .. mynu", -1, true, "'a' .. mynumber ", 16, ""},
    };
    for (const Case& c : cases) {
        const std::wstring line = Utf8::ToWide(c.line);
        // A cursor of -1 stands for the end of the line; the "string.form + 1" case instead
        // completes only the text before position 11 and keeps the rest.
        int cursor = c.cursor < 0 ? int(line.size()) : c.cursor;
        std::wstring result;
        EXPECT_EQ(console.Autocomplete(line, cursor, result), c.completed) << c.line;
        EXPECT_EQ(Lines(), c.printed) << c.line;
        EXPECT_EQ(lua_gettop(host.get()), 0) << c.line;
        // Result and cursor are only meaningful when completion succeeded.
        if (!c.completed) continue;
        EXPECT_EQ(Utf8::FromWide(result), c.result) << c.line;
        EXPECT_EQ(cursor, c.newCursor) << c.line;
    }
}

TEST_F(ScriptConsoleTest, KeywordsOnlyWithoutAPath)
{
    ASSERT_EQ(host.Run("t = {} t['and'] = 1 t['elsewhere'] = 2"), "");
    struct Case {
        const char* line;
        bool completed;
        const char* result;
        const char* printed;
    };
    // Keywords are offered only for a bare word: after "t." keys spelled like keywords complete as
    // fields, and "t.br" does not offer break.
    const Case cases[] = {
        {"fa", true, "false ", ""},   {"el", true, "else", "0:--|0:? else|0:? elseif"},
        {"t.an", true, "t.and ", ""}, {"t.el", true, "t.elsewhere ", ""},
        {"t.br", false, "", ""},
    };
    for (const Case& c : cases) {
        const std::wstring line = Utf8::ToWide(c.line);
        int cursor = int(line.size());
        std::wstring result;
        EXPECT_EQ(console.Autocomplete(line, cursor, result), c.completed) << c.line;
        if (c.completed) {
            EXPECT_EQ(Utf8::FromWide(result), c.result) << c.line;
        }
        EXPECT_EQ(Lines(), c.printed) << c.line;
    }

    // An empty line lists every global and the 18 keywords, and nothing else.
    ASSERT_EQ(host.Run("globals = 0 for k in pairs(_ENV) do globals = globals + 1 end"), "");
    const int globals = std::stoi(Global("globals"));
    int cursor = 0;
    std::wstring result;
    EXPECT_TRUE(console.Autocomplete(L"", cursor, result));
    // The trailing "|" lets the last listed entry match the "0:? keyword|" search below.
    const std::string listed = Lines() + "|";
    size_t lines = 0;
    for (size_t at = listed.find("0:? "); at != std::string::npos; at = listed.find("0:? ", at + 1))
        ++lines;
    // Each "0:? " entry is one candidate, so the count must be every global plus the 18 keywords.
    EXPECT_EQ(lines, size_t(globals + 18));
    for (const char* keyword :
         {"and", "break", "else", "elseif", "end", "false", "for", "function", "goto", "local",
          "nil", "not", "repeat", "return", "then", "true", "until", "while"})
        EXPECT_NE(listed.find(std::string("0:? ") + keyword + "|"), std::string::npos) << keyword;
}

TEST_F(ScriptConsoleTest, CompletionWithoutAWorkingFunction)
{
    struct Case {
        const char* setup;
        const char* printed;
    };
    // A nil autocomplete prints a colour-2 notice, a raising one prints its message in colour 1,
    // and an empty result prints nothing.
    const Case cases[] = {
        {"autocomplete = nil", "2:no autocomplete module loaded"},
        {"autocomplete = function() error('broken', 0) end", "1:broken"},
        {"autocomplete = function() return {} end", ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(host.Run(c.setup), "") << c.setup;
        std::wstring result = L"unchanged";
        int cursor = 3;
        // In every case completion fails without touching result or cursor.
        EXPECT_FALSE(console.Autocomplete(L"abc", cursor, result)) << c.setup;
        EXPECT_EQ(result, L"unchanged") << c.setup;
        EXPECT_EQ(cursor, 3) << c.setup;
        EXPECT_EQ(Lines(), c.printed) << c.setup;
        EXPECT_EQ(lua_gettop(host.get()), 0) << c.setup;
    }
}

TEST_F(ScriptConsoleTest, AScriptThatFailsToLoadIsReported)
{
    // With this metatable, only assignments to globals that do not already exist raise.
    ASSERT_EQ(host.Run("setmetatable(_ENV, {__newindex = function() error('read-only', 0) end})"),
              "");
    // autocomplete already exists, so this assignment skips __newindex and removes it; reloading
    // the script then assigns a new global, which raises "read-only".
    ASSERT_EQ(host.Run("autocomplete = nil"), "");
    console.LoadAutocompleteScript();
    EXPECT_EQ(Lines(), "3:couldn't load autocomplete script: read-only");
    EXPECT_EQ(lua_gettop(host.get()), 0);
}

// The script's top level must run before the standard libraries are opened.
TEST(AutocompleteScript, LoadsIntoAStateWithoutLibraries)
{
    // A bare state with no standard libraries opened, closed by lua_close when the test ends.
    std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
    UI::ConsoleBuffer buffer(100, 10);
    ScriptConsole console(state.get(), buffer);
    console.LoadAutocompleteScript();
    // The buffer holds a single empty line, so loading printed nothing.
    EXPECT_EQ(buffer.LineCount(), 1u);
    EXPECT_STREQ(buffer.LineText(0), L"") << "nothing printed";
    EXPECT_EQ(lua_getglobal(state.get(), "autocomplete"), LUA_TFUNCTION);
}

TEST_F(ScriptConsoleTest, HiddenKeySequence)
{
    struct Case {
        const char* name;
        // "^" is sent as 'B' with modifier 2, so that case differs from the plain sequence only by
        // the modifier.
        const char* keys;  // "^" stands for a key with Ctrl
        int completedAt;   // index of the key that completes it, -1 for none
    };
    // completedAt is the index of the sequence's last key, 10 for the 11 keys; a wrong 'T' at
    // index 4 restarts and counts as a first key, moving completion to 14.
    const Case cases[] = {
        {"typed", "TRAVEBK WUZ", 10},
        {"wrong key starts over", "TRAVXBK WUZ", -1},
        {"wrong key that starts a new attempt", "TRAVTRAVEBK WUZ", 14},
        {"with a modifier", "TRAVE^K WUZ", -1},
        {"twice in a row", "TRAVEBK WUZTRAVEBK WUZ", 10},
    };
    for (const Case& c : cases) {
        // A new console per case starts the sequence at position 0; it shares the fixture's host
        // and buffer.
        ScriptConsole fresh(host.get(), buffer);
        int completed = -1;
        for (int i = 0; c.keys[i]; ++i) {
            const bool ctrl = c.keys[i] == '^';
            // Only the first completion is recorded, so the repeated sequence still reports 10.
            if (fresh.TrackKeySequence(ctrl ? 'B' : c.keys[i], ctrl ? 2 : 0) && completed < 0)
                completed = i;
        }
        EXPECT_EQ(completed, c.completedAt) << c.name;
    }
    // The key after a completed sequence starts over.
    ScriptConsole again(host.get(), buffer);
    for (const char* k = "TRAVEBK WUZ"; *k; ++k) again.TrackKeySequence(*k, 0);
    // After completion the position is back at 0; 'Z' is not the first key and leaves it there,
    // while 'T' advances it to 1.
    EXPECT_FALSE(again.TrackKeySequence('Z', 0));
    EXPECT_EQ(again.GetKeySequencePosition(), 0);
    EXPECT_FALSE(again.TrackKeySequence('T', 0));
    EXPECT_EQ(again.GetKeySequencePosition(), 1);
}

TEST_F(ScriptConsoleTest, ConsoleWindowStartsHiddenAndToggles)
{
    test::UiTestContext ui;
    ScriptConsole console(host.get(), buffer);  // its window goes before the UI context
    UI::Handle<UI::Container> window = UI::Container::Create({&ui.Context(), nullptr});
    ui.Context().GetWindowManager().SetRoot(window.Get());
    window->SetSize(800, 601);
    window->SetScrollOffset(-800, 0);  // the monitoring screen is shown
    // ToggleConsole reports false while no console is enabled.
    EXPECT_FALSE(console.ToggleConsole(*window)) << "no console before it is enabled";

    console.EnableConsole(*window, true);
    UI::Console* shown = console.GetConsole();
    ASSERT_NE(shown, nullptr);
    console.EnableConsole(*window, true);
    EXPECT_EQ(console.GetConsole(), shown) << "enabled once";
    EXPECT_EQ(window->GetLastChild(), shown);
    EXPECT_FALSE(shown->IsVisible());
    // The console's x of 800 matches the window's scroll offset of -800.
    EXPECT_EQ(shown->GetOuterPosition().x, 800);
    EXPECT_EQ(shown->GetOuterPosition().y, 0);
    EXPECT_EQ(shown->GetSize().y + shown->GetBorderTop() + shown->GetBorderBottom(), 300);
    EXPECT_EQ(shown->GetFont(), ui.Font("ui/font/fixed"));
    EXPECT_EQ(shown->GetBackgroundColor(), ScriptConsole::kBackground);

    // A later sibling makes the console no longer the last child, so toggling must move it back on
    // top.
    window->AddChild(UI::Container::Create({&ui.Context(), nullptr}));
    EXPECT_TRUE(console.ToggleConsole(*window));
    EXPECT_TRUE(shown->IsVisible());
    EXPECT_EQ(window->GetLastChild(), shown) << "drawn on top";
    EXPECT_TRUE(shown->IsAncestorOf(ui.Context().GetWindowManager().GetFocus())) << "focused";
    EXPECT_TRUE(console.ToggleConsole(*window));
    EXPECT_FALSE(shown->IsVisible());

    // The console widget's input and completion hooks lead to the same evaluation and
    // autocompletion as the calls above.
    shown->InputHook(L"1+2");
    EXPECT_EQ(Lines(), "0:3") << "the input hook runs the line";
    int cursor = 6;
    std::wstring result;
    EXPECT_TRUE(shown->CompletionHook(L"string", cursor, result));
    EXPECT_EQ(result, L"string.");

    // Disabling removes the console from the window, and toggling fails again.
    console.EnableConsole(*window, false);
    EXPECT_EQ(console.GetConsole(), nullptr);
    EXPECT_NE(window->GetLastChild(), shown);
    EXPECT_FALSE(console.ToggleConsole(*window));
    // Clears the root so the window manager keeps no pointer to the container, whose handle was
    // declared after the UI context and goes first.
    ui.Context().GetWindowManager().SetRoot(nullptr);
}

}  // namespace
