/*
 * Classifies wide characters for the toolkit's right-to-left handling and reverses right-to-left
 * runs in place. IsRightToLeft tests membership in a fixed list of code-point ranges.
 * IsNeutralChar and IsPrintableChar use the C library's wide classification under two LC_CTYPE
 * locales. Each locale is created on first use and kept, so the global locale is never changed.
 */
#include "ui/TextDirection.h"

#include <algorithm>
#include <initializer_list>
#include <locale.h>
#include <wctype.h>

namespace UI {
namespace {

struct Range {
    char32_t first, last;
};

// Searched linearly in this order.
constexpr Range kRightToLeft[] = {
    {0x05BE, 0x05BE},   {0x05C0, 0x05C0},   {0x05C3, 0x05C3},   {0x05C6, 0x05C6},
    {0x05D0, 0x05F4},   {0x0608, 0x0608},   {0x060B, 0x060B},   {0x060D, 0x060D},
    {0x061B, 0x064A},   {0x066D, 0x066F},   {0x0671, 0x06D5},   {0x06E5, 0x06E6},
    {0x06EE, 0x06EF},   {0x06FA, 0x0710},   {0x0712, 0x072F},   {0x074D, 0x07A5},
    {0x07B1, 0x07EA},   {0x07F4, 0x07F5},   {0x07FA, 0x0815},   {0x081A, 0x081A},
    {0x0824, 0x0824},   {0x0828, 0x0828},   {0x200F, 0x200F},   {0xFB1D, 0xFB1D},
    {0x0830, 0x0858},   {0x085E, 0x08AC},   {0xFB1F, 0xFB28},   {0xFB2A, 0xFD3D},
    {0xFD50, 0xFDFC},   {0xFE70, 0xFEFC},   {0x10800, 0x1091B}, {0x10920, 0x10A00},
    {0x10A10, 0x10A33}, {0x10A40, 0x10B35}, {0x10B40, 0x10C48}, {0x1EE00, 0x1EEBB},
};

// The first of the names that makes a locale (the last resort "C" always does).
locale_t MakeLocale(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (locale_t made = newlocale(LC_CTYPE_MASK, name, locale_t(0))) return made;
    return newlocale(LC_CTYPE_MASK, "C", locale_t(0));
}

locale_t EnvironmentLocale()
{
    // The environment's settings are tried first and UTF-8 only as a fallback; the function-local
    // static is built once, on the first call.
    static const locale_t locale = MakeLocale({"", "C.UTF-8"});
    return locale;
}

locale_t UnicodeLocale()
{
    // The reverse preference: a UTF-8 classification first, and the environment only when that
    // locale cannot be made.
    static const locale_t locale = MakeLocale({"C.UTF-8", ""});
    return locale;
}

}  // namespace

bool IsRightToLeft(wchar_t c)
{
    const char32_t cp = char32_t(c);
    for (const Range& r : kRightToLeft)
        if (cp >= r.first && cp <= r.last) return true;
    return false;
}

bool IsNeutralChar(wchar_t c)
{
    return !IsRightToLeft(c) && !iswalnum_l(wint_t(c), EnvironmentLocale());
}

bool IsPrintableChar(wchar_t c)
{
    return iswprint_l(wint_t(c), UnicodeLocale()) != 0;
}

// With A, B and C right-to-left, "AB C!x" becomes "C BA!x". The space between B and C joins the
// run. The '!' is followed by no right-to-left character, so it stays outside the run, as do
// neutrals at either end of any run.
void ReorderRightToLeft(std::wstring& text)
{
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        if (!IsRightToLeft(text[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        size_t end = i + 1;  // one past the run's last right-to-left character
        size_t next = end;
        while (next < n) {
            if (IsRightToLeft(text[next])) {
                end = ++next;
                continue;
            }
            if (!IsNeutralChar(text[next])) break;
            // A stretch of neutrals joins the run only when a right-to-left character comes right
            // after it; otherwise the run ends before the stretch.
            size_t after = next;
            while (after < n && IsNeutralChar(text[after])) ++after;
            if (after < n && IsRightToLeft(text[after])) {
                end = next = after + 1;
                continue;
            }
            next = after;
            break;
        }
        // end never counts trailing neutrals, so only the span from the first to the last
        // right-to-left character is reversed.
        std::reverse(text.begin() + start, text.begin() + end);
        // Scanning resumes after the character that ended the run.
        i = next + 1;
    }
}

}  // namespace UI
