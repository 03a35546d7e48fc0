/*
 * Checks FormatMetricValue against a table of inputs and expected wide strings, and checks that
 * NaN comes out as the stream writes it.
 */
#include "server/FormatMetricValue.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(FormatMetricValue, Table)
{
    struct Case {
        double value;
        const wchar_t* expected;
    };
    // Zero, negatives and anything below 0.0005 give "0". Below 0.1 three decimals stay, so 0.05
    // gives "0.050". From 0.1 up, three significant digits are kept with trailing zeros dropped,
    // and K, M, B and T are used as suffixes. Rounding can carry into the next suffix: 999.5 gives
    // "1K". From 1e15 up the exponent form is used.
    const Case cases[] = {
        {0, L"0"},
        {-5, L"0"},
        {0.0004, L"0"},
        {0.0005, L"0.001"},
        {0.05, L"0.050"},
        {0.0999, L"0.100"},
        {0.1, L"0.1"},
        {0.123456, L"0.123"},
        {0.9994, L"0.999"},
        {0.9995, L"1"},
        {12.5, L"12.5"},
        {123.4, L"123"},
        {999.4, L"999"},
        {999.5, L"1K"},
        {1234, L"1.23K"},
        {12345, L"12.3K"},
        {999499, L"999K"},
        {999500, L"1M"},
        {2.5e9, L"2.5B"},
        {1.23456e12, L"1.23T"},
        {9.99e14, L"999T"},
        {1e15, L"1e+15"},
        {1.5e20, L"1.5e+20"},
        {1e100, L"1e+100"},
        {-std::numeric_limits<double>::infinity(), L"0"},
        {std::numeric_limits<double>::infinity(), L"inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMetricValue(c.value), c.expected) << "value " << c.value;
}

TEST(FormatMetricValue, NaNIsWrittenAsTheStreamWritesIt)
{
    // Only looks for "nan" inside the result, so a sign or other text the stream adds around it
    // still passes.
    EXPECT_NE(FormatMetricValue(std::nan("")).find(L"nan"), std::wstring::npos);
}
