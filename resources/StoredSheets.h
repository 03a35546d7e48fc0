#pragma once
// The sprite sheets stored in a program: TGA files made at build time by
// make_sprite_sheets.py from a table file, with those tables.
#include "resources/SpriteRecord.h"

#include <cstddef>
#include <cstdint>

namespace Art {

struct StoredSheet {
    const uint8_t* data;  // the TGA file
    size_t size;
    const SpriteRecord* rows;
    size_t count;
};

template <size_t N>
StoredSheet MakeSheet(const uint8_t* data, size_t size, const SpriteRecord (&rows)[N])
{
    return {data, size, rows, N};
}

// The toolkit's sheets: widgets (256 x 256, 33 sprites) and bitmap-font grids (512 x 256).
const StoredSheet& WidgetSheet();
const StoredSheet& FontSheet();

}  // namespace Art
