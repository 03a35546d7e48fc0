/*
 * Path helpers that work on strings only, apart from ExpandPath, which uses wordexp, and
 * GetRealPath, which uses realpath. JoinPath expands its folder through ExpandPath before adding
 * the name. PathsEqual compares two paths after passing each through NormalisePath, which splits
 * on either separator kind and rejoins the parts with "/". CleanPath trims with TrimString from
 * StringUtils before it strips separators. No state is shared between calls.
 */
#include "Utils/PathUtils.h"

#include "Utils/StringUtils.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>
#include <wordexp.h>

namespace OS_UTILS {
namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool IsExpansionSpecial(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// Normalises element by element: "." dropped unless first or last, "name/.." dropped, runs
// of separators as one; a trailing separator counts as a last "." element.
std::string NormalisePath(const std::string& path)
{
    // Splitting drops empty elements, so the leading separator is kept apart here; without it "/a"
    // and "a" would normalise alike.
    std::string root = !path.empty() && IsSeparator(path[0]) ? "/" : "";
    std::vector<std::string> elements;
    std::string element;
    for (char c : path) {
        if (!IsSeparator(c)) {
            element += c;
            continue;
        }
        if (!element.empty()) elements.push_back(element);
        element.clear();
    }
    // A trailing separator adds a final "." element, so "a/b/" becomes "a/b/." and does not equal
    // "a/b".
    if (!element.empty())
        elements.push_back(element);
    else if (!elements.empty() && IsSeparator(path.back()))
        elements.push_back(".");

    std::vector<std::string> kept;
    for (size_t i = 0; i < elements.size(); ++i) {
        const std::string& e = elements[i];
        // A first or last "." stays: "./a" stays "./a", while "a/./b" becomes "a/b".
        if (e == "." && i != 0 && i + 1 != elements.size()) continue;
        // A ".." removes only a real name before it, never "." or "..". For example, "a/../.."
        // gives "..", "../../a" keeps both, and "./.." stays "./..".
        if (e == ".." && !kept.empty() && kept.back() != ".." && kept.back() != ".") {
            kept.pop_back();
            continue;
        }
        kept.push_back(e);
    }
    std::string result = root;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i) result += '/';
        result += kept[i];
    }
    // A path whose names all cancel, such as "a/..", leaves nothing and reads as ".".
    return result.empty() ? "." : result;
}

}  // namespace

bool IsAbsolutePath(const std::string& path)
{
    // Leading blanks and tabs are skipped, so " /tmp" counts as absolute. A backslash never does.
    size_t first = path.find_first_not_of(" \t");
    return first != std::string::npos && path[first] == '/';
}

std::string ExpandPath(const std::string& path)
{
    if (path.empty()) return path;
    std::string word;
    // For a path made only of blanks, tabs and line feeds, start is npos, the loop never runs and
    // word stays empty.
    size_t start = path.find_first_not_of(" \t\n");
    for (size_t i = start; i < path.size(); ++i) {
        // Escaping blanks keeps them inside one word, so "$HOME/My Files" expands to one path. A
        // blank already preceded by a backslash is not escaped twice. The i == start test only
        // guards the index when start is 0.
        if (IsExpansionSpecial(path[i]) && (i == start || path[i - 1] != '\\')) word += '\\';
        word += path[i];
    }

    wordexp_t words;
    // WRDE_NOCMD makes any command substitution an error, so such input comes back unchanged.
    int result = wordexp(word.c_str(), &words, WRDE_NOCMD);
    if (result != 0) {
        // Only WRDE_NOSPACE can leave words partly allocated. Other errors leave nothing to free.
        if (result == WRDE_NOSPACE) wordfree(&words);
        return path;
    }
    // Only the first word is kept. A glob pattern such as "*.txt" may match several files, and the
    // rest are dropped.
    std::string expanded = words.we_wordc > 0 ? words.we_wordv[0] : path;
    wordfree(&words);
    return expanded;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    std::string joined = ExpandPath(folder);
    // Only "/" counts as a final separator here, so a folder ending in "\" still gets a "/". For
    // example, "a" and "b" give "a/b", and "a/" and "b" give "a/b".
    if (!joined.empty() && joined.back() != '/') joined += '/';
    return joined + name;
}

std::string GetPathListSeparator()
{
    return ":";
}

std::string GetPathSeparator()
{
    return "/";
}

std::string GetRealPath(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string result = resolved;
    free(resolved);
    return result;
}

void ToForwardSlashes(std::string& path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
}

std::string GetFileName(const std::string& path)
{
    size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::wstring GetFileNameW(const std::wstring& path)
{
    size_t separator = path.find_last_of(L"/\\");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::string GetParentPath(const std::string& path)
{
    size_t separator = path.find_last_of("/\\");
    // A file directly under the root, such as "/a", gets the empty parent. "a/b/" gives "a/b".
    return separator == std::string::npos ? path : path.substr(0, separator);
}

bool PathsEqual(const std::string& a, const std::string& b)
{
    // The comparison is purely lexical and case-sensitive, and no symbolic link is resolved.
    // "a/./b" equals "a\b".
    return NormalisePath(a) == NormalisePath(b);
}

std::string CleanPath(const std::string& path, bool stripTrailingSeparators)
{
    std::string cleaned = TrimString(path, " \r\n\t\"", true, true);
    if (stripTrailingSeparators && !cleaned.empty()) {
        size_t last = cleaned.find_last_not_of("/\\");
        // Trimming comes first, so "\"/tmp/\"" becomes "/tmp/" and then "/tmp". For "dir//", last
        // is 2 and the result is "dir".
        cleaned.erase(last == std::string::npos ? 1 : last + 1);
    }
    return cleaned;
}

}  // namespace OS_UTILS
