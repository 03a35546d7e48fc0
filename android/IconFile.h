#pragma once
// The companion's icon file ("appicons.dat"). Integers are unsigned 32-bit big-endian; a value
// with the top bit set counts as negative.
//
//   offset  size      field
//   0       4         version, kIconFileVersion
//   4       4         N names (negative: error)
//   8       ...       N x { name bytes, 0 byte, 4-byte icon id }
//   then    4         M icons (0 or negative: none)
//   then    ...       M x { 4-byte icon id, 4-byte length L (negative: error), L bytes }
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Android {

constexpr uint32_t kIconFileVersion = 1;

struct IconFile {
    std::map<std::string, uint32_t> ids;  // component name -> icon id; the first occurrence counts
    std::map<uint32_t, std::shared_ptr<std::vector<unsigned char>>> images;

    // False for a wrong version, a negative count or length, or anything that runs past the end.
    bool Parse(const unsigned char* data, size_t size);
};

}  // namespace Android
