/*
 * Connects a Lua state to the on-screen console. Console input, hotkeys and tool texts are
 * compiled and then run through `LuaRunAsCoroutine`, and the completion hook calls the
 * script-defined global `autocomplete` with the text before the caret. Every error object is
 * printed into the shared `ConsoleBuffer` and popped, so each call leaves the Lua stack as it
 * found it. The console window is created hidden by `EnableConsole`, shown by `ToggleConsole`, and
 * removed when disabled or when the object is destroyed; its hooks capture `this`.
 * `TrackKeySequence` counts unmodified key presses toward the sequence that enables it.
 */
#include "app/ScriptConsole.h"

#include "app/AutocompleteScript.h"
#include "app/LuaRunAsCoroutine.h"
#include "app/MyConsoleHistory.h"
#include "config/LuaPendingException.h"
#include "config/Utf8.h"
#include "ui/FontRegistry.h"
#include "ui/WindowManager.h"

#include <algorithm>
#include <cmath>
#include <string>

ScriptConsole::~ScriptConsole()
{
    // Removing the window also stops its hooks, which capture `this`, from being called after
    // destruction.
    if (console_) console_->RemoveFromParent();
}

void ScriptConsole::PrintError(uint32_t color, const char* prefix)
{
    // `lua_tostring` yields null for values that are neither strings nor numbers; those print
    // nothing but are still popped.
    if (const char* text = lua_tostring(L_, -1))
        UI::ConsolePrinter(color, &buffer_) << prefix << text;
    lua_pop(L_, 1);
}

void ScriptConsole::LoadAutocompleteScript()
{
    // Mode "t" rejects precompiled chunks, and the '=' prefix makes "autocomplete" appear verbatim
    // in error messages.
    if (luaL_loadbufferx(L_, kAutocompleteScript, kAutocompleteScriptSize, "=autocomplete", "t") !=
            LUA_OK ||
        LuaPCall(L_, 0, 0) != LUA_OK)
        PrintError(kErrorColor, "couldn't load autocomplete script: ");
}

void ScriptConsole::RunScript(const char* text)
{
    // The coroutine runner is pushed first and the compiled chunk becomes its one argument. On a
    // syntax error, `PrintError` pops the message, and the extra pop then removes the runner.
    lua_pushcfunction(L_, LuaRunAsCoroutine);
    if (luaL_loadstring(L_, text) != LUA_OK) {
        PrintError(kErrorColor, "syntax error ");
        lua_pop(L_, 1);
        return;
    }
    if (LuaPCall(L_, 1, 0) != LUA_OK) PrintError(kErrorColor);
}

void ScriptConsole::OnConsoleInput(const std::wstring& line)
{
    if (line.empty()) return;
    const std::string text = Utf8::FromWide(line);
    const auto loads = [this](const std::string& chunk) {
        // Both outcomes push exactly one value, a function or an error message, so one pop
        // restores the stack.
        const bool ok = luaL_loadstring(L_, chunk.c_str()) == LUA_OK;
        lua_pop(L_, 1);
        return ok;
    };
    // Example: "1+2" fails as a statement but "print(1+2)" loads, so its value is printed. If
    // neither form loads, the original text runs, so the user sees the error for what they typed.
    if (!loads(text)) {
        const std::string printed = "print(" + text + ")";
        if (loads(printed)) {
            RunScript(printed.c_str());
            return;
        }
    }
    RunScript(text.c_str());
}

bool ScriptConsole::Autocomplete(const std::wstring& line, int& cursor, std::wstring& result)
{
    if (lua_getglobal(L_, "autocomplete") == LUA_TNIL) {
        lua_pop(L_, 1);
        UI::ConsolePrinter(kNoticeColor, &buffer_) << "no autocomplete module loaded";
        return false;
    }
    // The console's caret, held within the line.
    const size_t at = size_t(std::clamp(cursor, 0, int(line.size())));
    lua_pushstring(L_, Utf8::FromWide(line.substr(0, at)).c_str());
    if (LuaPCall(L_, 1, 1) != LUA_OK) {
        PrintError(kCompletionErrorColor);
        return false;
    }
    const char* completion = lua_tostring(L_, -1);
    const bool completed = completion != nullptr;
    if (completed) {
        const std::wstring inserted = Utf8::ToWide(completion);
        result = line.substr(0, at) + inserted + line.substr(at);
        // Example: line "pri" with cursor 3 and completion "nt(" gives "print(" with cursor 6.
        cursor = int(at + inserted.size());
    }
    lua_pop(L_, 1);
    return completed;
}

std::string ScriptConsole::OnHotkey(Config::IVar& entry, const char* hotkey)
{
    Config::IVarString* text = entry.AsString();
    if (!text) return {};
    const std::string chunk = Utf8::FromWide(text->Get());
    if (luaL_loadbufferx(L_, chunk.data(), chunk.size(), hotkey, "t") == LUA_OK &&
        LuaPCall(L_, 0, 0) == LUA_OK)
        return {};
    const char* error = lua_tostring(L_, -1);
    // The text is copied before `PrintError` pops it, since the Lua string may be collected once
    // off the stack.
    std::string failure = error ? error : "";
    PrintError(kErrorColor);
    return failure;
}

void ScriptConsole::EnableConsole(UI::Container& window, bool on)
{
    if (!on) {
        if (console_) console_->RemoveFromParent();
        console_.Reset();
        return;
    }
    // Enabling twice keeps the existing console.
    if (console_) return;
    const UI::AllocationInfo alloc{window.GetContext(), nullptr};
    console_ = UI::Console::Create(alloc, &buffer_, 0, 0, 100, 100);
    window.AddChild(console_);
    console_->SetFont(window.GetFontRegistry().Find("ui/font/fixed"));
    console_->SetBackgroundColor(kBackground);
    console_->SetVisible(false);
    console_->SetHistory(&MyConsoleHistory::Instance());
    const UI::Vec2 scroll = window.GetScrollOffset();
    // Subtracting the scroll offset places the console at the window's visible top-left corner.
    console_->SetOuterPosition(-scroll.x, -scroll.y);
    const UI::Vec2 size = window.GetSize();
    // Example: an 800×601 window gives an 800×300 console.
    console_->SetOuterSize(size.x, std::floor(size.y * 0.5f));
    console_->SetPalette(kPalette, std::size(kPalette));
    console_->CompletionHook = [this](const std::wstring& line, int& cursor, std::wstring& result) {
        return Autocomplete(line, cursor, result);
    };
    console_->InputHook = [this](const std::wstring& line) { OnConsoleInput(line); };
}

bool ScriptConsole::ToggleConsole(UI::Container& window)
{
    if (!console_) return false;
    const bool shown = !console_->IsVisible();
    console_->SetVisible(shown);
    if (!shown) return true;
    if (UI::WindowManager* manager = window.GetWindowManager()) manager->SetFocus(console_.Get());
    // Adding the console again makes it the window's last child, which brings it to the top.
    window.AddChild(console_);
    return true;
}

bool ScriptConsole::TrackKeySequence(int key, unsigned long modifiers)
{
    if (modifiers != 0) {
        keySequence_ = 0;
        return false;
    }
    // After a completed sequence the next key starts over.
    if (keySequence_ < kKeySequenceLength && key == kKeySequence[keySequence_])
        ++keySequence_;
    else
        keySequence_ = key == kKeySequence[0] ? 1 : 0;
    // Trace: after the first two keys, typing the first key again gives 1, not 0. Any modifier
    // resets the count, and a key after a completed sequence starts over.
    return keySequence_ == kKeySequenceLength;
}
