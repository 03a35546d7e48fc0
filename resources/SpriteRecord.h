#pragma once
// One row of a stored sprite table, as plain data: the tables are compiled into the program
// below the toolkit that cuts the sheets by them.
#include <cstdint>

namespace Art {

// Nine-patch margins in pixels; a sprite with any of them non-zero is a nine-patch.
struct SpriteMargins {
    uint8_t left = 0;
    uint8_t top = 0;
    uint8_t right = 0;
    uint8_t bottom = 0;
};

// The sprite's frame grid in the sheet (x1, y1 exclusive), frames numbered row by row.
struct SpriteRecord {
    const char* name;
    int32_t x0, y0, x1, y1;
    uint32_t columns, rows;
    SpriteMargins margins;
};

}  // namespace Art
