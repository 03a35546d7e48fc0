/*
 * Turns a metric value into short text with three significant digits. Values from 9.995e14 go to
 * Scientific, values down to 999.5 take the first matching suffix, the rest print plainly, with
 * fixed decimals, or as "0".
 */
#include "server/FormatMetricValue.h"

#include <cmath>
#include <sstream>

namespace {

struct Magnitude {
    double threshold;  // half a unit of the third digit below the power of a thousand
    double divisor;
    const wchar_t* suffix;
};

// Largest first, since the loop takes the first match. For example, 999.5 takes K: 0.9995 at three
// digits prints "1", giving "1K".
constexpr Magnitude kMagnitudes[] = {
    {9.995e11, 1e12, L"T"},
    {9.995e8, 1e9, L"B"},
    {9.995e5, 1e6, L"M"},
    {999.5, 1e3, L"K"},
};

std::wstring Scientific(double value)
{
    std::wostringstream out;
    out.precision(3);
    out << value;
    std::wstring text = out.str();
    const size_t exponent = text.find(L"e+");
    if (exponent == std::wstring::npos) return text;
    // Zeros that lead the exponent's digits are dropped, so "1.23e+015" becomes "1.23e+15".
    size_t digits = exponent + 2;
    size_t firstNonZero = text.find_first_not_of(L'0', digits);
    if (firstNonZero != std::wstring::npos && firstNonZero > digits)
        text.erase(digits, firstNonZero - digits);
    return text;
}

}  // namespace

std::wstring FormatMetricValue(double value)
{
    if (value >= 9.995e14) return Scientific(value);

    std::wostringstream out;
    out.precision(3);
    for (const Magnitude& m : kMagnitudes) {
        if (value >= m.threshold) {
            out << value / m.divisor << m.suffix;
            return out.str();
        }
    }
    if (value >= 0.1 || std::isnan(value)) {  // NaN fails every comparison; written as is
        out << value;
        return out.str();
    }
    if (value >= 0.0005) {
        // Fixed notation at precision 3 gives three decimals, e.g. 0.05 prints "0.050".
        out << std::fixed << value;
        return out.str();
    }
    return L"0";
}
