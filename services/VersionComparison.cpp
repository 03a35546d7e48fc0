/*
 * Orders version numbers part by part. Both comparers turn their inputs into fixed-size arrays and
 * share one loop that decides at the first differing part, so an earlier part always outranks a
 * later one.
 */
#include "services/VersionComparison.h"

#include <array>
#include <cstdio>

namespace {

template <class T> int32_t CompareInOrder(const T& a, const T& b)
{
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

std::array<int, 4> ReadDriverVersion(const std::string& text)
{
    std::array<int, 4> parts{};
    // sscanf stops at the first part that does not match and leaves the remaining parts at the
    // zero from the initialiser, so "10.18" reads as {10, 18, 0, 0}.
    std::sscanf(text.c_str(), "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]);
    return parts;
}

}  // namespace

int32_t CompareVersionTriples(const VersionTriple& a, const VersionTriple& b)
{
    return CompareInOrder(std::array<int32_t, 3>{a.major, a.minor, a.build},
                          std::array<int32_t, 3>{b.major, b.minor, b.build});
}

int32_t CompareDriverVersions(const std::string& a, const std::string& b)
{
    return CompareInOrder(ReadDriverVersion(a), ReadDriverVersion(b));
}
