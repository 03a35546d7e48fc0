/*
 * Tests the character classification and reordering helpers of UI's text-direction code against
 * fixed cases. It checks which code points count as right-to-left and which as neutral. It also
 * checks how ReorderRightToLeft reverses right-to-left runs in place while leaving digits,
 * trailing neutrals and Latin text in their order.
 */
#include "ui/TextDirection.h"

#include <gtest/gtest.h>

namespace {

TEST(TextDirection, RightToLeftRanges)
{
    struct Case {
        wchar_t c;
        bool rightToLeft;
    } cases[] = {{0x05BE, true},   {0x05BF, false}, {0x05D0, true},  {0x05F4, true},
                 {0x05F5, false},  {0x200F, true},  {0xFB1E, false}, {0x1EEBB, true},
                 {0x1EEBC, false}, {L'a', false},   {L'1', false},   {0x0627, true}};
    // Neighbouring code points, such as 0x05F4 in and 0x05F5 out, pin the ends of the
    // right-to-left ranges.
    for (const Case& c : cases) EXPECT_EQ(UI::IsRightToLeft(c.c), c.rightToLeft) << int(c.c);
}

TEST(TextDirection, NeutralsAreNeitherRightToLeftNorAlphanumeric)
{
    EXPECT_TRUE(UI::IsNeutralChar(L' '));
    EXPECT_TRUE(UI::IsNeutralChar(L'.'));
    EXPECT_FALSE(UI::IsNeutralChar(L'a'));
    EXPECT_FALSE(UI::IsNeutralChar(L'7'));
    EXPECT_FALSE(UI::IsNeutralChar(0x05D0));
}

TEST(TextDirection, ReversesRightToLeftRuns)
{
    // Hebrew letters, which the first test shows IsRightToLeft classes as right-to-left.
    const wchar_t A = 0x05D0, B = 0x05D1, G = 0x05D2;
    struct Case {
        const char* name;
        std::wstring text, shown;
    } cases[] = {
        {"letters and a space", {A, B, L' ', G}, {G, L' ', B, A}},
        {"digits after the run keep their order",
         {A, B, L' ', L'1', L'2'},
         {B, A, L' ', L'1', L'2'}},
        {"neutrals after the run stay", {A, B, L'.', L' '}, {B, A, L'.', L' '}},
        {"latin text untouched", L"abc 12", L"abc 12"},
        {"two runs", {L'x', A, B, L'y', G, A}, {L'x', B, A, L'y', A, G}},
        {"run at the end", {L'a', L' ', A, B}, {L'a', L' ', B, A}},
        {"empty", L"", L""},
    };
    for (const Case& c : cases) {
        std::wstring text = c.text;
        // Reorders a copy in place; in every case the output keeps the input's length.
        UI::ReorderRightToLeft(text);
        EXPECT_EQ(text, c.shown) << c.name;
    }
}

}  // namespace
