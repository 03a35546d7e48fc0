#include "config/TerminalText.h"

#include "config/Utf8.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Wide text, escaped whole, and as a message whose line breaks are its own (ofLines, where it
// differs).
TEST(TerminalText, ControlCharactersOfPeerTextAreEscaped)
{
    struct Case {
        std::wstring text;
        std::wstring expected;
        const wchar_t* ofLines = nullptr;
    };
    const Case cases[] = {
        {L"Example Game", L"Example Game"},
        {L"Sp\u00e9l \u6e38\u620f", L"Sp\u00e9l \u6e38\u620f"},
        {L"a\x1b[2Jb", L"a\\x1b[2Jb"},
        {L"\x1b]0;title\x07"
         L"x",
         L"\\x1b]0;title\\x07x"},
        {L"cr\rlf\ntab\t", L"cr\\x0dlf\\x0atab\\x09", L"cr\\x0dlf\ntab\t"},
        // A tab moves the cursor within its line only: a message's own layout, as a line break.
        {L"name\tvalue\n\t2", L"name\\x09value\\x0a\\x092", L"name\tvalue\n\t2"},
        {L"\v\f", L"\\x0b\\x0c"},
        {L"one\ntwo\n", L"one\\x0atwo\\x0a", L"one\ntwo\n"},
        {std::wstring(L"n\0l", 3), L"n\\x00l"},
        {L"del\x7f c1\x9b"
         L"2J \xa0",
         L"del\\x7f c1\\x9b2J \xa0"},
        {L"back\\slash", L"back\\slash"},
        // Bidirectional controls would reorder what follows them on the terminal.
        {L"evil\u202etxt.exe", L"evil\\u202etxt.exe"},
        {L"path\n\u202egpj.exe", L"path\\x0a\\u202egpj.exe", L"path\n\\u202egpj.exe"},
        {L"\u200e\u200f \u202a\u202b\u202c\u202d", L"\\u200e\\u200f \\u202a\\u202b\\u202c\\u202d"},
        {L"\u2066\u2067\u2068\u2069", L"\\u2066\\u2067\\u2068\\u2069"},
        {L"\u0627\u061c-1", L"\u0627\\u061c-1"},
        // Their neighbours are ordinary text.
        {L"\u200d\u2010\u2029\u202f\u2065\u206a", L"\u200d\u2010\u2029\u202f\u2065\u206a"},
        {L"\u061b\u061d", L"\u061b\u061d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeControlCharacters(c.text), c.expected) << testing::PrintToString(c.text);
        const std::wstring ofLines = c.ofLines ? c.ofLines : c.expected;
        EXPECT_EQ(EscapeControlCharactersOfLines(c.text), ofLines)
            << "as a message: " << testing::PrintToString(c.text);
        EXPECT_EQ(EscapeLinesToUtf8(c.text), Utf8::FromWide(ofLines))
            << "as a message in UTF-8: " << testing::PrintToString(c.text);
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
        {"rlo \xe2\x80\xae"
         "exe.txt",
         "rlo \\u202eexe.txt"},
        {"lrm \xe2\x80\x8e rli \xe2\x81\xa7 pdi \xe2\x81\xa9",
         "lrm \\u200e rli \\u2067 pdi \\u2069"},
        {"alm \xd8\x9c, not \xd8\x9b", "alm \\u061c, not \xd8\x9b"},
        {"tab\t", "tab\\x09"},
        {"zwj \xe2\x80\x8d nnbsp \xe2\x80\xaf", "zwj \xe2\x80\x8d nnbsp \xe2\x80\xaf"},
        {"hostile \x1b]0;t\x07\x07\xc2\x9b"
         "31m\xe2\x80\xae",
         "hostile \\x1b]0;t\\x07\\x07\\x9b31m\\u202e"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeControlCharacters(c.text), c.expected) << testing::PrintToString(c.text);
    }
}

}  // namespace
