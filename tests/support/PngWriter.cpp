/*
 * Encodes an RGBA image as a PNG in memory. Each row is prefixed with a filter byte, the rows are
 * compressed with zlib, and the result is framed as IHDR, IDAT and IEND chunks. The file is
 * written under a temporary name and renamed, so the path ends up holding either the whole file or
 * no new file. ScreenshotPath derives the file name from the running gtest test.
 */
#include "tests/support/PngWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>
#include <zlib.h>

namespace test {
namespace {

void PutBe32(std::string& out, uint32_t v)
{
    // Writes the value big-endian; 800 becomes the bytes 00 00 03 20.
    for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

void PutChunk(std::string& out, const char* type, const std::string& data)
{
    // The length covers only the data, while the CRC covers the four type bytes plus the data.
    PutBe32(out, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    PutBe32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

}  // namespace

bool WritePng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba)
{
    // Every row starts with filter type 0 (none).
    const size_t stride = size_t(width) * 4;
    std::vector<uint8_t> raw;
    raw.reserve((stride + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba + y * stride, rgba + (y + 1) * stride);
    }
    // compressBound gives the worst-case size, and compress2 replaces packedSize with the real
    // size, which the resize applies.
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, raw.data(), raw.size(),
                  6) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::string header;
    PutBe32(header, width);
    PutBe32(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no interlace
    std::string file = "\x89PNG\r\n\x1a\n";
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", "");

    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(file.data(), std::streamsize(file.size()));
        out.close();
        // Checked after close, so flush errors are caught too; the partial temporary file is
        // removed.
        if (!out) {
            std::remove(temp.c_str());
            return false;
        }
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

std::string ScreenshotPath(const std::string& suffix)
{
    const std::string dir = std::string(VEXA_BINARY_DIR) + "/artifacts";
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test the name falls back to "test".
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    for (char& c : name)
        if (c == '/') c = '_';  // parameterised test names
    return dir + "/" + name + suffix + ".png";
}

}  // namespace test
