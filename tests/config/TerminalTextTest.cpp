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

TEST(TerminalText, NarrowTextKeepsWellFormedUtf8AndEscapesEveryOtherByte)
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
        {"\xc3\xa9 \xc2\xa0 \xe6\xb8\xb8 \xf0\x9f\x98\x80",
         "\xc3\xa9 \xc2\xa0 \xe6\xb8\xb8 \xf0\x9f\x98\x80"},
        {std::string("\0\x7f", 2), "\\x00\\x7f"},
        // Bytes outside a well-formed sequence, each escaped; decoding resumes at the offending
        // byte, so what follows a broken sequence is judged on its own.
        {"lone \xff\xfe", "lone \\xff\\xfe"},
        {"end \xc2", "end \\xc2"},
        {"stray \x80\xbf", "stray \\x80\\xbf"},
        {"cut \xe2\x82x", "cut \\xe2\\x82x"},
        {"cut before C1 \xe2\xc2\x9b", "cut before C1 \\xe2\\x9b"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"above U+10FFFF \xf4\x90\x80\x80", "above U+10FFFF \\xf4\\x90\\x80\\x80"},
        {"latin-1 caf\xe9.", "latin-1 caf\\xe9."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeControlCharacters(c.text), c.expected) << testing::PrintToString(c.text);
    }
}

}  // namespace
