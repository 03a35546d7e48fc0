#include "config/TerminalText.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(TerminalText, ControlCharactersOfPeerTextAreEscaped)
{
    struct Case {
        std::wstring text;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"Example Game", L"Example Game"},
        {L"Sp\u00e9l \u6e38\u620f", L"Sp\u00e9l \u6e38\u620f"},
        {L"a\x1b[2Jb", L"a\\x1b[2Jb"},
        {L"\x1b]0;title\x07"
         L"x",
         L"\\x1b]0;title\\x07x"},
        {L"cr\rlf\ntab\t", L"cr\\x0dlf\\x0atab\\x09"},
        {std::wstring(L"n\0l", 3), L"n\\x00l"},
        {L"del\x7f c1\x9b"
         L"2J \xa0",
         L"del\\x7f c1\\x9b2J \xa0"},
        {L"back\\slash", L"back\\slash"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeControlCharacters(c.text), c.expected) << testing::PrintToString(c.text);
    }
}

TEST(TerminalText, NarrowTextIsEscapedByteByByte)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"com.example/.Main", "com.example/.Main"},
        {"a\x1b[2J\r", "a\\x1b[2J\\x0d"},
        {"c1 \xc2\x9b"
         "2J",
         "c1 \\x9b2J"},
        {"\xc3\xa9 \xc2\xa0 \xff", "\xc3\xa9 \xc2\xa0 \xff"},  // not controls, valid or not
        {"end \xc2", "end \xc2"},
        {std::string("\0\x7f", 2), "\\x00\\x7f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeControlCharacters(c.text), c.expected) << testing::PrintToString(c.text);
    }
}

}  // namespace
