/*
 * Tests the TGA decoder behind UI::CreateTgaImageFromMemory and CreateTgaImageFromFile. It covers
 * which headers and data it accepts, how it turns bottom-up blue-green-red rows into top-down
 * RGBA, and which catalogue key its exception carries for each failure. Images decode lazily:
 * nothing is read before the first Acquire, pixels stay until the matching last Release, and a
 * failure is thrown from Acquire as an OrvExceptionBase. Header and the Bytes operator+ assemble
 * files byte by byte for the table-driven cases.
 */
#include "ui/TgaImage.h"

#include "config/OrvException.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// An 18-byte header; everything after it is the caller's.
Bytes Header(uint8_t type, uint16_t width, uint16_t height, uint8_t depth, uint8_t idLength = 0,
             uint8_t colorMapType = 0, uint16_t xOrigin = 0)
{
    // Fields follow the TGA header order, with multi-byte values little-endian: ID length,
    // colour-map type, image type, five colour-map bytes, x and y origin, width, height, depth,
    // then a descriptor of 8. That descriptor gives 8 alpha bits and leaves the rows bottom-up.
    return {idLength,
            colorMapType,
            type,
            0,
            0,
            0,
            0,
            0,
            uint8_t(xOrigin & 0xFF),
            uint8_t(xOrigin >> 8),
            0,
            0,
            uint8_t(width & 0xFF),
            uint8_t(width >> 8),
            uint8_t(height & 0xFF),
            uint8_t(height >> 8),
            depth,
            8};
}

// Takes the left side by value, so it can be appended to and returned without changing either
// argument.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char* name;
    Bytes file;
    const char* error;  // catalogue key, or null when it decodes
    // These stay 0 for the error cases, which never reach the size checks.
    uint32_t width = 0, height = 0;
    Bytes pixels = {};  // RGBA, top row first
};

// File pixels are blue, green, red[, alpha]; rows bottom-up.
const Case kCases[] = {
    {"exactly a header", Header(2, 1, 1, 32), "g_strOrv.imgloader.corrupted_tga"},
    {"data shorter than the pixels", Header(2, 1, 1, 24) + Bytes{7},
     "g_strOrv.imgloader.corrupted_tga"},
    {"16 bits even with a wrong signature", Header(3, 1, 1, 16) + Bytes{0, 0},
     "g_strOrv.imgloader.bad_bpp_size"},
    {"8 bits", Header(2, 1, 1, 8) + Bytes{0}, "g_strOrv.imgloader.bad_bpp_size"},
    {"zero width", Header(2, 0, 1, 32) + Bytes{0, 0, 0, 0}, "g_strOrv.imgloader.bad_bpp_size"},
    {"zero height", Header(2, 1, 0, 32) + Bytes{0, 0, 0, 0}, "g_strOrv.imgloader.bad_bpp_size"},
    {"image ID", Header(2, 1, 1, 32, 1) + Bytes{0, 1, 2, 3, 4},
     "g_strOrv.imgloader.bad_tga_signature"},
    {"colour map", Header(2, 1, 1, 32, 0, 1) + Bytes{1, 2, 3, 4},
     "g_strOrv.imgloader.bad_tga_signature"},
    {"origin field", Header(2, 1, 1, 32, 0, 0, 5) + Bytes{1, 2, 3, 4},
     "g_strOrv.imgloader.bad_tga_signature"},
    {"grey-scale type", Header(3, 1, 1, 32) + Bytes{1, 2, 3, 4},
     "g_strOrv.imgloader.bad_tga_signature"},
    {"run passing the pixel count", Header(10, 2, 1, 32) + Bytes{0x82, 1, 2, 3, 4, 0, 0, 0, 0},
     "g_strOrv.imgloader.corrupted_tga"},
    {"raw packet beyond the data", Header(10, 2, 1, 32) + Bytes{0x01, 1, 2, 3, 4, 5},
     "g_strOrv.imgloader.corrupted_tga"},
    {"run-length data one packet short", Header(10, 3, 1, 32) + Bytes{0x81, 1, 2, 3, 4},
     "g_strOrv.imgloader.corrupted_tga"},
    {"huge image in a few bytes", Header(10, 65535, 65535, 24) + Bytes{0xFF, 1, 2, 3},
     "g_strOrv.imgloader.corrupted_tga"},
    {"one row: only red and blue swap", Header(2, 2, 1, 32) + Bytes{1, 2, 3, 4, 5, 6, 7, 8},
     nullptr, 2, 1, Bytes{3, 2, 1, 4, 7, 6, 5, 8}},
    {"bottom-up rows exchanged", Header(2, 1, 2, 32) + Bytes{1, 2, 3, 4, 5, 6, 7, 8}, nullptr, 1, 2,
     Bytes{7, 6, 5, 8, 3, 2, 1, 4}},
    {"24 bits widen to opaque RGBA", Header(2, 2, 1, 24) + Bytes{1, 2, 3, 4, 5, 6}, nullptr, 2, 1,
     Bytes{3, 2, 1, 255, 6, 5, 4, 255}},
    {"bytes after the pixels ignored", Header(2, 1, 1, 32) + Bytes{1, 2, 3, 4, 9, 9, 9}, nullptr, 1,
     1, Bytes{3, 2, 1, 4}},
    {"run and raw packets ending with the data",
     Header(10, 3, 1, 32) + Bytes{0x81, 1, 2, 3, 4, 0x00, 5, 6, 7, 8}, nullptr, 3, 1,
     Bytes{3, 2, 1, 4, 3, 2, 1, 4, 7, 6, 5, 8}},
    {"run-length 24 bits over two rows",
     Header(10, 2, 2, 24) + Bytes{0x01, 1, 2, 3, 4, 5, 6, 0x81, 7, 8, 9}, nullptr, 2, 2,
     Bytes{9, 8, 7, 255, 9, 8, 7, 255, 3, 2, 1, 255, 6, 5, 4, 255}},
};

TEST(TgaImage, DecodesOrFailsWithTheCatalogueKey)
{
    // A run-length packet's first byte sets the high bit for a run of one repeated pixel and holds
    // the count minus one in its low seven bits. So 0x82 repeats three pixels into a two-pixel
    // image, and 0x01 promises two raw pixels, eight bytes, where only five follow.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Creation itself does not fail; errors surface only from Acquire.
        auto image = UI::CreateTgaImageFromMemory(c.file.data(), c.file.size());
        if (c.error) {
            try {
                image->Acquire();
                // Reached only when Acquire did not throw.
                ADD_FAILURE() << "decoded";
            } catch (const OrvExceptionBase& e) {
                // what() holds the catalogue key, and GetText holds the message looked up for it,
                // which must not be empty.
                EXPECT_STREQ(e.what(), c.error);
                EXPECT_NE(std::wstring(e.GetText()), L"");
            }
            continue;
        }
        image->Acquire();
        EXPECT_EQ(image->GetWidth(), c.width);
        EXPECT_EQ(image->GetHeight(), c.height);
        // Compares only as many bytes as the case lists.
        EXPECT_EQ(Bytes(image->GetPixels(), image->GetPixels() + c.pixels.size()), c.pixels);
        image->Release();
    }
}

TEST(TgaImage, DecodesOnFirstAcquireAndAgainAfterTheLastRelease)
{
    Bytes file = Header(2, 1, 1, 32) + Bytes{1, 2, 3, 4};
    auto image = UI::CreateTgaImageFromMemory(file.data(), file.size());
    EXPECT_EQ(image->GetWidth(), 0xFFFFFFFFu);  // nothing read before the first Acquire

    image->Acquire();
    // Byte 20 is the first pixel's red, which lands in pixel byte 0. The fresh decode further down
    // reads 30, so the image reads the caller's block and not a copy.
    file[18 + 2] = 30;  // the block changes while the image is held: no second decode
    image->Acquire();
    // Still the red value 3 from the first decode, because the second Acquire only adds a holder.
    EXPECT_EQ(image->GetPixels()[0], 3);
    image->Release();
    image->Release();

    image->Acquire();  // the last Release freed the pixels: decoded anew
    EXPECT_EQ(image->GetPixels()[0], 30);
    image->Release();
}

TEST(TgaImage, FailedDecodeLeavesNothingAcquired)
{
    Bytes file = Header(2, 2, 1, 32) + Bytes{1, 2, 3, 4};
    auto image = UI::CreateTgaImageFromMemory(file.data(), file.size());
    // Two 32-bit pixels need eight bytes, but only four follow the header.
    EXPECT_THROW(image->Acquire(), OrvExceptionBase);
    EXPECT_EQ(image->GetWidth(), 2u);  // the header was read before the failure
    image->Release();                  // unbalanced: must not count below zero

    file.insert(file.end(), {5, 6, 7, 8});
    image = UI::CreateTgaImageFromMemory(file.data(), file.size());
    image->Acquire();
    // Byte 4 is the second pixel's red, stored third in 5, 6, 7, 8.
    EXPECT_EQ(image->GetPixels()[4], 7);
    image->Release();
}

TEST(TgaImage, ReadsFiles)
{
    TempDir dir;
    const Bytes good = Header(2, 1, 1, 24) + Bytes{1, 2, 3};
    const std::string goodPath = dir.Write("good.tga", std::string(good.begin(), good.end()));
    const std::string emptyPath = dir.Write("empty.tga", "");
    // A name inside the directory that is never written, so opening it fails.
    const std::string missingPath = dir.File("missing.tga");

    auto image = UI::CreateTgaImageFromFile(goodPath.c_str());
    image->Acquire();
    // One 24-bit pixel, widened to opaque RGBA with red first.
    EXPECT_EQ(Bytes(image->GetPixels(), image->GetPixels() + 4), (Bytes{3, 2, 1, 255}));
    image->Release();

    struct FileCase {
        const std::string& path;
        const char* error;
    } cases[] = {{missingPath, "g_strOrv.imgloader.open_file_error"},
                 {emptyPath, "g_strOrv.imgloader.file_empty"},
                 {dir.Path(), "g_strOrv.imgloader.file_read_fail"}};
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.path);
        auto failing = UI::CreateTgaImageFromFile(c.path.c_str());
        try {
            failing->Acquire();
            ADD_FAILURE() << "read";
        } catch (const OrvExceptionBase& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

}  // namespace
