#pragma once
// Path names: absolute test, expansion and joining of user-given paths, file and parent
// names, lexical comparison. The operations that look for a separator accept "\" too.
#include <string>

namespace OS_UTILS {

// True when the first character other than a blank or a tab is "/".
bool IsAbsolutePath(const std::string& path);

// Shell-style expansion (tilde, environment variables, quotes; never command substitution)
// into one word; inner blanks stay. The input unchanged when it cannot be expanded.
std::string ExpandPath(const std::string& path);

// The expanded folder, a "/" when needed, and the name; the name alone for an empty folder.
std::string JoinPath(const std::string& folder, const std::string& name);

std::string GetPathListSeparator();
std::string GetPathSeparator();
// The canonical absolute path; the path unchanged when it cannot be resolved.
std::string GetRealPath(const std::string& path);
void ToForwardSlashes(std::string& path);

// The part after the last separator; the empty text when the path ends in one.
std::string GetFileName(const std::string& path);
std::wstring GetFileNameW(const std::wstring& path);
// The part before the last separator; the whole path when it has none.
std::string GetParentPath(const std::string& path);
// Equal after lexical normalisation of "." and "..", separator runs and separator kinds.
bool PathsEqual(const std::string& a, const std::string& b);

// Trims blanks, line ends, tabs and double quotes; with stripTrailingSeparators also the
// trailing separators (a path made only of separators keeps its first).
std::string CleanPath(const std::string& path, bool stripTrailingSeparators);

}  // namespace OS_UTILS
