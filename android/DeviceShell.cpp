/*
 * Prepares text that goes to the device shell or to adb: tokens are single-quoted unless every
 * character is in a small set, and free-form argument text is split on whitespace and quoted word
 * by word. Components lose their stored escaping before use, and serials, package names and pids
 * are accepted only when non-empty and made of their own narrow character set.
 */
#include "android/DeviceShell.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Android {

namespace {

bool IsAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool AllOf(const std::string& text, const char* extra)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [extra](char c) {
        // strchr would also find the terminating '\0' of extra, so a NUL in the text has to be
        // excluded explicitly.
        return IsAsciiAlnum(c) || (c != '\0' && std::strchr(extra, c) != nullptr);
    });
}

}  // namespace

std::string ShellQuote(const std::string& token)
{
    // Example: "a b" becomes 'a b', "it's" becomes 'it'\''s', and an empty token becomes ''
    // because AllOf rejects empty text.
    if (AllOf(token, "_./:=@%+,-")) return token;
    std::string quoted = "'";
    for (char c : token) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += "'";
    return quoted;
}

std::string ShellQuoteWords(const std::string& text)
{
    std::string result;
    size_t pos = 0;
    while (true) {
        // Runs of blanks, tabs and line ends all separate words. Text that is empty or only
        // whitespace gives "".
        pos = text.find_first_not_of(" \t\r\n", pos);
        if (pos == std::string::npos) break;
        size_t end = text.find_first_of(" \t\r\n", pos);
        if (end == std::string::npos) end = text.size();
        if (!result.empty()) result += ' ';
        result += ShellQuote(text.substr(pos, end - pos));
        pos = end;
    }
    return result;
}

std::string UnescapeComponent(const std::string& component)
{
    std::string plain;
    plain.reserve(component.size());
    for (size_t i = 0; i < component.size(); ++i) {
        // The four characters are three backslashes and "$". Example: "pkg/.A\\\$B" becomes
        // "pkg/.A$B", and a shorter run of backslashes is copied unchanged.
        if (component.compare(i, 4, "\\\\\\$") == 0) {
            plain += '$';
            i += 3;
        } else {
            plain += component[i];
        }
    }
    return plain;
}

std::string PackageOfComponent(const std::string& component)
{
    return component.substr(0, component.find('/'));
}

bool IsValidSerial(const std::string& serial)
{
    return AllOf(serial, "._:-");
}

bool IsValidPackageName(const std::string& package)
{
    return AllOf(package, "_.");
}

bool IsValidPid(const std::string& pid)
{
    // AllOf with no extra characters ensures the pid is non-empty. The digit check then rejects
    // letters.
    return AllOf(pid, "") &&
           std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace Android
