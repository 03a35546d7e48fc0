/*
 * Small text helpers. The case helpers use the C character functions byte by byte, while
 * StringsEqual folds case through a default std::locale. GetListSeparator chooses a list separator
 * that cannot clash with the decimal point of the current C locale. SplitString appends to a
 * caller's vector instead of replacing it.
 */
#include "Utils/StringUtils.h"

#include <cctype>
#include <clocale>
#include <cstring>
#include <locale>

namespace OS_UTILS {

void SplitString(const std::string& text, const std::string& separator,
                 std::vector<std::string>& parts)
{
    if (text.empty()) return;
    if (separator.empty()) {
        parts.push_back(text);
        return;
    }
    size_t offset = 0;
    // Each search resumes after the whole separator. For example, "a,,b," split on "," appends
    // "a", "", "b".
    for (size_t found; (found = text.find(separator, offset)) != std::string::npos;
         offset = found + separator.size())
        parts.push_back(text.substr(offset, found - offset));
    // After a final separator, offset equals the size, so no empty last part is added.
    if (offset < text.size()) parts.push_back(text.substr(offset));
}

bool Contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

void GetListSeparator(char (&separator)[2], int mode)
{
    if (mode <= 0) return;
    if (mode == 1) {
        // Only the first byte is written; separator[1] keeps whatever it held.
        separator[0] = '\0';
        return;
    }
    const char* decimalPoint = localeconv()->decimal_point;
    // A decimal comma would clash with a comma list, so the list uses ";" instead, as in
    // "1,5;2,5".
    separator[0] = decimalPoint && strchr(decimalPoint, ',') ? ';' : ',';
    separator[1] = '\0';
}

const std::string& WhitespaceChars()
{
    static const std::string chars = " \r\n\t";
    return chars;
}

std::string TrimString(const std::string& text, const std::string& chars, bool left, bool right)
{
    size_t begin = left ? text.find_first_not_of(chars) : 0;
    // With left trimming, a text made only of trimmed characters gives npos here and is returned
    // empty.
    if (begin == std::string::npos) return {};
    size_t end = text.size();
    if (right) {
        size_t last = text.find_last_not_of(chars);
        // A text made only of trimmed characters becomes empty from either side.
        if (last == std::string::npos) return {};
        end = last + 1;
    }
    return text.substr(begin, end - begin);
}

bool StringsEqual(const std::string& a, const std::string& b, bool caseSensitive)
{
    if (caseSensitive) return a == b;
    if (a.size() != b.size()) return false;
    // A default-constructed std::locale is a copy of the global C++ locale at the time of the
    // call.
    std::locale locale;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(a[i], locale) != std::tolower(b[i], locale)) return false;
    }
    return true;
}

std::string ReplaceAll(const std::string& text, const std::string& search,
                       const std::string& replacement)
{
    // An empty search would match at every position without advancing.
    if (search.empty()) return text;
    std::string result;
    size_t offset = 0;
    for (size_t found; (found = text.find(search, offset)) != std::string::npos;
         offset = found + search.size()) {
        result.append(text, offset, found - offset);
        result += replacement;
    }
    result.append(text, offset, std::string::npos);
    return result;
}

std::string ToLowerCopy(const std::string& text)
{
    std::string copy = text;
    return ToLower(copy);
}

std::string ToUpperCopy(const std::string& text)
{
    std::string copy = text;
    return ToUpper(copy);
}

std::string& ToLower(std::string& text)
{
    // The cast keeps bytes above 127 out of the negative range that tolower does not accept.
    // Multibyte characters are changed byte by byte.
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string& ToUpper(std::string& text)
{
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace OS_UTILS
