#pragma once
// Building device shell command lines from tokens that may come from the device or the user,
// and checking the device-supplied tokens that are passed to adb as arguments.
#include <string>
#include <vector>

namespace Android {

// The token as one word of the device's shell: unchanged when it holds only characters that
// no shell interprets, otherwise in single quotes (a single quote becomes '\'').
std::string ShellQuote(const std::string& token);

// Each whitespace-separated word of a user- or caller-built argument text, quoted, joined by
// single blanks: the words stay separate arguments, but nothing in them is interpreted.
std::string ShellQuoteWords(const std::string& text);

// Stored components carry three backslashes before each "$"; the device gets the plain name.
std::string UnescapeComponent(const std::string& component);

// The package of a component ("com.example.app/.Main" -> "com.example.app"); the whole text
// when there is no "/".
std::string PackageOfComponent(const std::string& component);

bool IsValidSerial(const std::string& serial);        // [A-Za-z0-9._:-]+
bool IsValidPackageName(const std::string& package);  // [A-Za-z0-9_.]+
bool IsValidPid(const std::string& pid);              // [0-9]+

}  // namespace Android
