#pragma once
// The main window's scripting console: runs Lua texts of the console line, the tool-bar buttons
// and the user's hotkeys in the application's Lua state, completes the console line through the
// completion script's global "autocomplete", and owns the console window once the hidden key
// sequence (or the start option) enabled it. Lua errors are printed into the console's buffer
// and popped; nothing is thrown of its own.
#include "ServerAPI/IMessageLogger.h"
#include "config/IVar.h"
#include "ui/Console.h"
#include "ui/ConsoleBuffer.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <lua.hpp>
#include <string>

class ScriptConsole {
public:
    // The console's message sink: every text becomes a line whose colour index is its level.
    class LoggerAdapter final : public IMessageLogger {
    public:
        explicit LoggerAdapter(UI::ConsoleBuffer& buffer) : buffer_(buffer) {}
        void Log(const std::wstring& text, int level) override
        {
            buffer_.AddText(uint32_t(level), text);
        }

    private:
        UI::ConsoleBuffer& buffer_;
    };

    // Colour indexes of the console's lines (the message levels print in their own).
    static constexpr uint32_t kPlainColor = 0;
    static constexpr uint32_t kCompletionErrorColor = 1;
    static constexpr uint32_t kNoticeColor = 2;
    static constexpr uint32_t kErrorColor = 3;
    // By colour index, 0xAABBGGRR.
    static constexpr uint32_t kPalette[] = {0xFFFFFFFF, 0xFF40FF40, 0xFF00FFFF, 0xFF8080FF,
                                            0xFF8080FF, 0xFFFF80FF, 0xFFFF80FF};
    static constexpr uint32_t kBackground = 0xEFFFFFFF;
    // The key codes of "TRAVEBK WUZ", typed in a row without modifiers.
    static constexpr int kKeySequence[] = {'T', 'R', 'A', 'V', 'E', 'B', 'K', ' ', 'W', 'U', 'Z'};
    static constexpr int kKeySequenceLength = int(std::size(kKeySequence));

    // Both borrowed; the buffer is the console window's scrollback.
    ScriptConsole(lua_State* L, UI::ConsoleBuffer& buffer) : L_(L), buffer_(buffer), logger_(buffer)
    {
    }
    ~ScriptConsole();
    ScriptConsole(const ScriptConsole&) = delete;
    ScriptConsole& operator=(const ScriptConsole&) = delete;

    // Runs the completion script once; a failure is printed and leaves completion off.
    void LoadAutocompleteScript();

    // Runs a Lua text as a coroutine (it may wait through "async"); a syntax error prints as
    // "syntax error " and the error text.
    void RunScript(const char* text);
    // The console's input hook: an expression prints its value, a statement runs as it is.
    void OnConsoleInput(const std::wstring& line);
    // The console's completion hook: true when result holds the new line and cursor the new
    // cursor position.
    bool Autocomplete(const std::wstring& line, int& cursor, std::wstring& result);
    // Runs the hotkey entry's text as a Lua chunk named after the hotkey. Its error is printed
    // into the console and returned (empty when it ran, or when the error is not a text).
    std::string OnHotkey(Config::IVar& entry, const char* hotkey);

    // Creates the hidden console window as window's last child (on), or removes it (off).
    void EnableConsole(UI::Container& window, bool on);
    // Shows or hides the console, which comes to the top with the focus when shown; false when
    // there is no console.
    bool ToggleConsole(UI::Container& window);
    UI::Console* GetConsole() const { return console_.Get(); }
    // The sink of print and of every status message ("CONSOLE").
    IMessageLogger& GetLogger() { return logger_; }

    // Counts a key press of the hidden sequence; true when it completed the sequence.
    bool TrackKeySequence(int key, unsigned long modifiers);
    int GetKeySequencePosition() const { return keySequence_; }

private:
    // Prints the error object on the stack top at the colour (when it is a text) and pops it.
    void PrintError(uint32_t color, const char* prefix = "");

    lua_State* L_;
    UI::ConsoleBuffer& buffer_;
    LoggerAdapter logger_;
    UI::Handle<UI::Console> console_;
    int keySequence_ = 0;
};
