// The toolkit's sprite tables: name, frame grid x0, y0, x1, y1 (exclusive), columns, rows,
// nine-patch margins {left, top, right, bottom}. make_sprite_sheets.py reads this file to lay
// out the art, so one row per line in this exact form.
#include "resources/StoredSheets.h"

namespace Art {

// The TGA files, embedded by the build (the generated SheetData.cpp).
extern const uint8_t kWidgetSheetTga[], kFontSheetTga[];
// Byte counts of the embedded files, kept beside them so that each sheet carries its own size.
extern const size_t kWidgetSheetTgaSize, kFontSheetTgaSize;

namespace {

// Each row's rectangle is cut into columns × rows equal frames: ui/button, 0,0 to 108,72 with 1
// column and 4 rows, gives four frames of 108 × 18 stacked top to bottom, each a nine-patch with
// 6-pixel margins. Some names share one rectangle (ui/button and ui/combo, ui/combo_list and
// ui/oscilloscope), so they draw the same pixels.
const SpriteRecord kWidgetSprites[] = {
    {"ui/window", 70, 124, 86, 140, 1, 1, {2, 2, 2, 2}},
    {"ui/dialog", 105, 105, 135, 135, 1, 1, {9, 9, 9, 9}},
    {"ui/title", 137, 105, 167, 135, 1, 1, {9, 9, 9, 9}},
    {"ui/console", 104, 81, 120, 97, 1, 1, {5, 5, 5, 5}},
    {"ui/button", 0, 0, 108, 72, 1, 4, {6, 6, 6, 6}},
    {"ui/combo", 0, 0, 108, 72, 1, 4, {6, 6, 6, 6}},
    {"ui/checkbox", 0, 108, 64, 140, 4, 2, {0, 0, 0, 0}},
    {"ui/radio", 128, 160, 160, 176, 2, 1, {0, 0, 0, 0}},
    {"ui/scroll_up", 45, 171, 81, 179, 4, 1, {0, 0, 0, 0}},
    {"ui/scroll_down", 45, 177, 81, 185, 4, 1, {0, 0, 0, 0}},
    {"ui/scroll_left", 72, 84, 79, 120, 1, 4, {0, 0, 0, 0}},
    {"ui/scroll_right", 77, 84, 84, 120, 1, 4, {0, 0, 0, 0}},
    {"ui/scroll_vert", 0, 84, 36, 106, 4, 1, {2, 4, 2, 4}},
    {"ui/scroll_hor", 16, 142, 38, 178, 1, 4, {4, 2, 4, 2}},
    {"ui/scroll_back_vert", 36, 84, 72, 106, 4, 1, {2, 4, 2, 4}},
    {"ui/scroll_back_hor", 38, 142, 82, 160, 2, 2, {4, 2, 4, 2}},
    {"ui/list", 86, 147, 102, 161, 1, 1, {5, 0, 5, 0}},
    {"ui/list_group", 112, 144, 130, 153, 2, 1, {0, 0, 0, 0}},
    {"ui/edit", 108, 0, 124, 64, 1, 2, {6, 6, 6, 6}},
    {"ui/combo_list", 0, 176, 8, 184, 1, 1, {3, 3, 3, 3}},
    {"ui/listsel", 0, 143, 6, 159, 1, 1, {2, 2, 2, 2}},
    {"ui/editcursor", 10, 148, 12, 158, 1, 1, {0, 0, 0, 0}},
    {"ui/editsel", 9, 148, 14, 158, 1, 1, {1, 1, 1, 1}},
    {"ui/bar", 4, 196, 6, 198, 1, 1, {0, 0, 0, 0}},
    {"ui/oscilloscope", 0, 176, 8, 184, 1, 1, {3, 3, 3, 3}},
    {"ui/rect", 16, 180, 24, 188, 1, 1, {1, 1, 1, 1}},
    {"ui/vsplit", 58, 188, 64, 196, 1, 4, {0, 1, 0, 1}},
    {"ui/hsplit", 58, 198, 66, 204, 4, 1, {1, 0, 1, 0}},
    {"ui/slider", 216, 4, 225, 11, 1, 1, {4, 0, 4, 0}},
    {"ui/lthumb", 124, 0, 169, 60, 1, 4, {3, 3, 15, 3}},
    {"ui/rthumb", 169, 0, 214, 60, 1, 4, {15, 3, 3, 3}},
    {"ui/lthumb_shadow", 202, 113, 253, 134, 1, 1, {0, 0, 0, 0}},
    {"ui/rthumb_shadow", 202, 87, 253, 108, 1, 1, {0, 0, 0, 0}},
};

// ui/font/main and ui/font/fixed cover the same 112 × 140 area, 16 × 14 cells of 7 × 10 pixels;
// ui/font/title has 20 × 12 cells of 15 × 20 pixels. No font row is a nine-patch.
const SpriteRecord kFontSprites[] = {
    {"ui/font/main", 100, 0, 212, 140, 16, 14, {0, 0, 0, 0}},
    {"ui/font/fixed", 100, 0, 212, 140, 16, 14, {0, 0, 0, 0}},
    {"ui/font/title", 212, 0, 512, 240, 20, 12, {0, 0, 0, 0}},
};

}  // namespace

const StoredSheet& WidgetSheet()
{
    // A function-local static, built on the first call and returned by every later one; MakeSheet
    // takes the count from the array's length, 33 rows here.
    static const StoredSheet sheet =
        MakeSheet(kWidgetSheetTga, kWidgetSheetTgaSize, kWidgetSprites);
    return sheet;
}

const StoredSheet& FontSheet()
{
    // The same once-only build for the fonts, with a count of 3 taken from kFontSprites.
    static const StoredSheet sheet = MakeSheet(kFontSheetTga, kFontSheetTgaSize, kFontSprites);
    return sheet;
}

}  // namespace Art
