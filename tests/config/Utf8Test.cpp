/*
 * Tests the UTF-8 helpers. ToWide decodes and drops bytes that are not well formed. FromWide
 * encodes and drops values that are not Unicode scalars. Shorten and ToWideShortened cut text to a
 * byte budget at a character boundary and end it with an ellipsis. A full round trip covers every
 * scalar value.
 */
#include "config/Utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, DecodeDropsWhatIsNotWellFormed)
{
    struct Case {
        const char* name;
        std::string in;
        std::wstring expected;
    };
    // Most broken cases end in "x", which must survive: after dropping the bad bytes, decoding
    // restarts at the next byte instead of skipping past it.
    const Case cases[] = {
        {"ascii", "abc", L"abc"},
        {"two three four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", L"\u00E9\u20AC\U0001F600"},
        {"truncated, resync at offending byte",
         "a\xE2\x82"
         "b",
         L"ab"},
        {"truncated at end", "a\xF0\x9F\x98", L"a"},
        {"stray continuation", "\x80x\xBF", L"x"},
        {"overlong two bytes",
         "\xC0\xAF"
         "x",
         L"x"},
        {"overlong three bytes",
         "\xE0\x80\xAF"
         "x",
         L"x"},
        {"overlong four bytes",
         "\xF0\x8F\xBF\xBF"
         "x",
         L"x"},
        {"surrogate",
         "\xED\xA0\x80"
         "x",
         L"x"},
        {"above U+10FFFF",
         "\xF4\x90\x80\x80\xF5\x80"
         "x",
         L"x"},
        {"invalid lead bytes",
         "\xFE\xFF"
         "x",
         L"x"},
        {"largest scalars", "\xED\x9F\xBF\xF4\x8F\xBF\xBF", L"\uD7FF\U0010FFFF"},
        {"embedded NUL kept", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    // The case name is streamed into the failure message, so a failing row can be identified.
    for (const Case& c : cases) EXPECT_EQ(Utf8::ToWide(c.in), c.expected) << c.name;
}

TEST(Utf8, EncodeDropsNonScalarValues)
{
    // Only the first and fourth values are scalars, so only they are encoded; the surrogate, the
    // value past the top of the range and -1 all vanish.
    const std::wstring in = {L'A', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000),
                             static_cast<wchar_t>(0x20AC), static_cast<wchar_t>(-1)};
    EXPECT_EQ(Utf8::FromWide(in), "\x41\xE2\x82\xAC");
}

TEST(Utf8, ShortenCutsAtACharacterBoundaryAndEndsInAnEllipsis)
{
    const std::string e = "\xE2\x80\xA6";  // the ellipsis
    struct Case {
        const char* name;
        std::string in;
        size_t maxBytes;
        std::string expected;
    };
    // The budget includes the ellipsis's three bytes: 100 x's with maxBytes 10 keep 7 x's plus 3
    // bytes, making 10. With stray continuations, a cut at 7 bytes backs off at most three of
    // them, so 4 bytes are kept. Below 3 bytes ("no room even for it", 1) the bare ellipsis is
    // still returned, longer than maxBytes.
    const Case cases[] = {
        {"fits", "abcdef", 6, "abcdef"},
        {"empty", "", 0, ""},
        {"one byte over", "abcdefg", 6, "abc" + e},
        {"ascii", std::string(100, 'x'), 10, std::string(7, 'x') + e},
        {"before a two-byte character", "abcdef\xC3\xA9xy", 9, "abcdef" + e},
        {"inside a two-byte character", "abcde\xC3\xA9xyz", 9, "abcde" + e},
        {"inside a four-byte character", "a\xF0\x9F\x98\x80xyzw", 7, "a" + e},
        {"after a four-byte character", "\xF0\x9F\x98\x80xyzw", 7, "\xF0\x9F\x98\x80" + e},
        {"stray continuations: no further back than one sequence reaches",
         "a" + std::string(10, '\x80'), 10, "a" + std::string(3, '\x80') + e},
        {"no room for more than the ellipsis", "abcdef", 3, e},
        {"no room even for it", "abcdef", 1, e},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8::Shorten(c.in, c.maxBytes), c.expected) << c.name;
        // ToWideShortened must agree with decoding what Shorten returns.
        EXPECT_EQ(Utf8::ToWideShortened(c.in, c.maxBytes), Utf8::ToWide(c.expected)) << c.name;
    }
}

TEST(Utf8, RoundTripsEveryScalarValue)
{
    std::wstring all;
    // Collects every value from 1 to 0x10FFFF except the surrogate range, then checks that
    // encoding and decoding give it back unchanged.
    for (wchar_t cp = 1; cp <= 0x10FFFF; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF) all.push_back(cp);
    EXPECT_EQ(Utf8::ToWide(Utf8::FromWide(all)), all);
}

}  // namespace
