/*
 * Every call goes to the console.history setting itself; the function-local instance is created on
 * first use.
 */
#include "app/MyConsoleHistory.h"

#include "settings/AppConfig.h"

MyConsoleHistory& MyConsoleHistory::Instance()
{
    static MyConsoleHistory history;
    return history;
}

void MyConsoleHistory::Add(const std::wstring& text)
{
    Config::Array& history = *TheAppConfig.console.history;
    // The limit is compared as a double. With max_history 100, the 101 lines left after an append
    // lose the oldest one.
    static_cast<Config::String*>(history.Append(Config::VarString))->SetValue(text);
    // A negative limit empties the history; the array's emptiness ends the loop.
    const double limit = TheAppConfig.console.max_history->GetInRange();
    while (history.Count() > 0 && history.Count() > limit) history.PopFront();
}

int32_t MyConsoleHistory::GetCount()
{
    return int32_t(TheAppConfig.console.history->Count());
}

const std::wstring& MyConsoleHistory::Get(int32_t index)
{
    return TheAppConfig.console.history->StringAt(uint32_t(index), L"")->GetValue();
}
