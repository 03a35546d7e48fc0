#pragma once
// Plain text operations and the locale's list separator.
#include <string>
#include <string_view>
#include <vector>

namespace OS_UTILS {

// Appends every part of text between occurrences of separator: leading and inner empty parts
// are kept, a trailing empty part is not; an empty text appends nothing. An empty separator
// appends the whole text as one part.
void SplitString(const std::string& text, const std::string& separator,
                 std::vector<std::string>& parts);

// Mode above 1: ";" when the current locale's decimal point contains ",", else ",". Mode 1:
// the empty separator. Mode 0 or below: untouched.
void GetListSeparator(char (&separator)[2], int mode);

// True when part occurs in text (an empty part always does).
bool Contains(const std::string& text, std::string_view part);

// Blank, carriage return, line feed and tab.
const std::string& WhitespaceChars();
// A copy without the leading (left) and trailing (right) characters of the set.
std::string TrimString(const std::string& text, const std::string& chars, bool left, bool right);
bool StringsEqual(const std::string& a, const std::string& b, bool caseSensitive);
// Every occurrence replaced, scanning on after each inserted replacement.
std::string ReplaceAll(const std::string& text, const std::string& search,
                       const std::string& replacement);
std::string ToLowerCopy(const std::string& text);
std::string ToUpperCopy(const std::string& text);
std::string& ToLower(std::string& text);
std::string& ToUpper(std::string& text);

}  // namespace OS_UTILS
