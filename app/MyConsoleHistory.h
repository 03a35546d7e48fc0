#pragma once
// The console's command history, kept in the setting console.history (saved with the settings
// file) and trimmed to console.max_history. Without state of its own: one static instance
// serves the console and the Lua registry entry "HISTORY".
#include "ui/ConsoleHistory.h"

class MyConsoleHistory final : public UI::IConsoleHistory {
public:
    static MyConsoleHistory& Instance();

    // Appends the line, then drops the oldest lines beyond console.max_history.
    void Add(const std::wstring& text) override;
    int32_t GetCount() override;
    // An element that is not a text reads as an empty text.
    const std::wstring& Get(int32_t index) override;
};
