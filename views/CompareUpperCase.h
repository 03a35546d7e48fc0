#pragma once
// The metric list's and side bar's name order: code point by code point after towupper, a
// text that is a prefix of the other first. Texts that differ only in letter case are equal.
#include <algorithm>
#include <cwctype>
#include <string>

inline int CompareUpperCase(const std::wstring& a, const std::wstring& b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const std::wint_t x = std::towupper(static_cast<std::wint_t>(a[i]));
        const std::wint_t y = std::towupper(static_cast<std::wint_t>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

struct UpperCaseLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const
    {
        return CompareUpperCase(a, b) < 0;
    }
};
