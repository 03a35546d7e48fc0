/*
 * Tests MyConsoleHistory, a singleton whose lines are stored in the console.history settings array
 * and trimmed to console.max_history when a line is added. The singleton and the settings outlive
 * each test. So the fixture empties that array afterwards, and each table case empties it before
 * it starts.
 */
#include "app/MyConsoleHistory.h"

#include "settings/AppConfig.h"
#include "tests/support/ScopedSetting.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::wstring Entries()
{
    MyConsoleHistory& history = MyConsoleHistory::Instance();
    std::wstring text;
    // Joins the entries with '|', so lines a and b give "a|b" and no lines give an empty string.
    for (int32_t i = 0; i < history.GetCount(); ++i) text += (i ? L"|" : L"") + history.Get(i);
    return text;
}

class MyConsoleHistoryTest : public testing::Test {
protected:
    ~MyConsoleHistoryTest() override { TheAppConfig.console.history->Resize(0, Config::VarString); }
};

TEST_F(MyConsoleHistoryTest, KeepsTheNewestLinesUpToTheLimit)
{
    struct Case {
        const char* name;
        double limit;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"below the limit", 10, L"a|b|c|d|e"},
        {"at the limit", 5, L"a|b|c|d|e"},
        {"oldest dropped", 3, L"c|d|e"},
        {"no history", 0, L""},
        // A negative limit must not pop from an empty history.
        {"negative limit", -1, L""},
    };
    for (const Case& c : cases) {
        TheAppConfig.console.history->Resize(0, Config::VarString);
        ScopedSetting limit(TheAppConfig.console.max_history, c.limit);
        for (const wchar_t* line : {L"a", L"b", L"c", L"d", L"e"})
            MyConsoleHistory::Instance().Add(line);
        EXPECT_EQ(Entries(), c.expected) << c.name;
    }
}

TEST_F(MyConsoleHistoryTest, LinesLiveInTheSettingsAndOddElementsReadEmpty)
{
    Config::Array& saved = *TheAppConfig.console.history;
    saved.Resize(0, Config::VarString);
    static_cast<Config::String*>(saved.Append(Config::VarString))->SetValue(L"from the file");
    // A number element reads as an empty line, hence the double bar in the expected text.
    saved.Append(Config::VarNumber);
    MyConsoleHistory::Instance().Add(L"typed");
    EXPECT_EQ(Entries(), L"from the file||typed");
    EXPECT_EQ(saved.StringAt(2, L"")->GetValue(), L"typed");

    ScopedSetting limit(TheAppConfig.console.max_history, 2);
    EXPECT_EQ(MyConsoleHistory::Instance().GetCount(), 3) << "trimmed at the next addition only";
    // Lowering the limit trims nothing by itself. This Add cuts the three lines plus the new one
    // down to the newest two.
    MyConsoleHistory::Instance().Add(L"more");
    EXPECT_EQ(Entries(), L"typed|more");
}

}  // namespace
