/*
 * Reads the icon file laid out in IconFile.h into its two maps. A reader keeps a cursor that only
 * moves forward through the buffer, and Parse takes the version, then the name table, then the
 * image table, in that order. It returns false at the first read that does not fit. Both maps are
 * cleared on entry, so a parse that fails midway leaves in them whatever entries it had read up to
 * that point.
 */
#include "android/IconFile.h"

#include <cstring>

namespace Android {

namespace {

// The top bit of a 32-bit value; when it is set, the file's count or length counts as negative.
constexpr uint32_t kNegative = 0x80000000u;

class BigEndianReader {
public:
    BigEndianReader(const unsigned char* data, size_t size) : data_(data), size_(size) {}

    // Fails without moving when fewer than four bytes remain. pos_ never passes size_, so the
    // subtraction cannot wrap. Example: the bytes 00 00 01 02 give 258.
    bool ReadU32(uint32_t& value)
    {
        if (size_ - pos_ < 4) return false;
        const unsigned char* p = data_ + pos_;
        value = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) |
                uint32_t{p[3]};
        pos_ += 4;
        return true;
    }
    // Takes the bytes up to the next zero in the rest of the buffer and steps past that zero too.
    // With no zero left, it fails and the position stays where it was.
    bool ReadZeroTerminated(std::string& text)
    {
        const void* zero = std::memchr(data_ + pos_, 0, size_ - pos_);
        if (!zero) return false;
        size_t length = static_cast<const unsigned char*>(zero) - (data_ + pos_);
        text.assign(reinterpret_cast<const char*>(data_ + pos_), length);
        pos_ += length + 1;
        return true;
    }
    // Copies exactly count bytes and advances, or fails without moving when fewer remain.
    bool ReadBytes(size_t count, std::vector<unsigned char>& bytes)
    {
        if (size_ - pos_ < count) return false;
        bytes.assign(data_ + pos_, data_ + pos_ + count);
        pos_ += count;
        return true;
    }

private:
    const unsigned char* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace

bool IconFile::Parse(const unsigned char* data, size_t size)
{
    ids.clear();
    images.clear();
    BigEndianReader in(data, size);
    uint32_t version = 0, names = 0, count = 0;
    if (!in.ReadU32(version) || version != kIconFileVersion) return false;
    if (!in.ReadU32(names) || (names & kNegative)) return false;
    // Counts are never used to reserve: each entry must be present in the data to be read.
    for (uint32_t i = 0; i < names; ++i) {
        std::string name;
        uint32_t id = 0;
        if (!in.ReadZeroTerminated(name) || !in.ReadU32(id)) return false;
        // emplace leaves an existing key untouched, so a name that appears twice keeps its first
        // id.
        ids.emplace(std::move(name), id);
    }
    if (!in.ReadU32(count)) return false;
    // A negative icon count ends the parse successfully, with the names read and no images.
    if (count & kNegative) return true;  // no icons
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0, length = 0;
        if (!in.ReadU32(id) || !in.ReadU32(length) || (length & kNegative)) return false;
        auto image = std::make_shared<std::vector<unsigned char>>();
        if (!in.ReadBytes(length, *image)) return false;
        images.emplace(id, std::move(image));
    }
    return true;
}

}  // namespace Android
