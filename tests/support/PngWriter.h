#pragma once
// Screenshots of GUI tests: an RGBA image written as a PNG file (zlib), whole or not at all.
#include <cstdint>
#include <string>

namespace test {

// Rows top to bottom, 4 bytes a pixel. False when the file could not be written.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba);

// ${VEXA_BINARY_DIR}/artifacts/<TestSuite>.<Test>.png for the running test (the folder is
// made when missing), with an optional suffix before the extension.
std::string ScreenshotPath(const std::string& suffix = "");

}  // namespace test
