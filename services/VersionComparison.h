#pragma once
// Product versions (major, minor, build) and dotted four-part graphics driver versions.
#include <cstdint>
#include <string>

struct VersionTriple {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t build = 0;
};

// -1, 0 or 1 as a is below, equal to or above b, comparing major, then minor, then build.
int32_t CompareVersionTriples(const VersionTriple& a, const VersionTriple& b);

// The same for texts of the form "10.18.14.5067"; parts that cannot be read count as 0.
int32_t CompareDriverVersions(const std::string& a, const std::string& b);
