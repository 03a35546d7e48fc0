#pragma once
#include <string>

// The short text the metric views show for a value: three significant digits, a K/M/B/T suffix
// for large values, scientific notation beyond the T range, three decimals for small values and
// "0" for what is too small to show (negative values included).
std::wstring FormatMetricValue(double value);
