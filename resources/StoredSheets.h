#pragma once
// The sprite sheets stored in the program: TGA files made at build time by
// make_sprite_sheets.py from the tables in SpriteTables.cpp, with those tables.
#include "ui/SpriteAtlas.h"

#include <cstddef>
#include <cstdint>

namespace Art {

struct StoredSheet {
    const uint8_t* data;  // the TGA file
    size_t size;
    const UI::SpriteRecord* rows;
    size_t count;
};

// The toolkit's sheets: widgets (256 x 256, 33 sprites) and bitmap-font grids (512 x 256).
const StoredSheet& WidgetSheet();
const StoredSheet& FontSheet();
// The desktop program's sheets: the tool bar (256 x 512, run-length encoded, 12 sprites)
// and the application sheet (256 x 256, 23 sprites).
const StoredSheet& ToolbarSheet();
const StoredSheet& ApplicationSheet();

}  // namespace Art
