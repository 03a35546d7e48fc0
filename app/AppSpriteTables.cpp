// The desktop program's sprite tables: name, frame grid x0, y0, x1, y1 (exclusive), columns,
// rows, nine-patch margins {left, top, right, bottom}. make_sprite_sheets.py reads this file to
// lay out the art, so one row per line in this exact form.
#include "app/AppSheets.h"

namespace Art {

// The TGA files, embedded by the build (the generated AppSheetData.cpp).
extern const uint8_t kToolbarSheetTga[], kApplicationSheetTga[];
// Byte counts of the embedded TGA arrays, passed with them to MakeSheet.
extern const size_t kToolbarSheetTgaSize, kApplicationSheetTgaSize;

namespace {

// In each record the grid x0, y0, x1, y1 is cut into columns by rows frames: the return button
// spans 42 by 128 pixels in 1 column and 4 rows.
const SpriteRecord kToolbarSprites[] = {
    {"orv/toolbar/button_return", 0, 0, 42, 128, 1, 4, {0, 0, 0, 0}},
    {"orv/toolbar/button_frame", 42, 0, 84, 128, 1, 4, {0, 0, 0, 0}},
    {"orv/toolbar/button_frame_act", 42, 32, 84, 160, 1, 4, {0, 0, 0, 0}},
    {"orv/toolbar/button_trace", 84, 0, 116, 128, 1, 4, {0, 0, 0, 0}},
    {"orv/toolbar/button_trace_act", 84, 160, 116, 288, 1, 4, {0, 0, 0, 0}},
    {"orv/toolbar/button_pause", 116, 0, 148, 128, 1, 4, {0, 0, 0, 0}},
    {"orv/toolbar/button_unpause", 148, 0, 180, 128, 1, 4, {0, 0, 0, 0}},
    {"orv/toolbar/button_nextframe", 180, 0, 212, 128, 1, 4, {0, 0, 0, 0}},
    {"orv/toolbar/button_csvexport", 0, 160, 40, 288, 1, 4, {0, 0, 0, 0}},
    {"orv/toolbar/button_stopexport", 40, 160, 80, 288, 1, 4, {0, 0, 0, 0}},
    {"orv/toolbar/background", 217, 0, 217, 63, 1, 1, {2, 0, 2, 0}},
    {"orv/toolbar/window", 0, 128, 16, 144, 1, 1, {2, 5, 2, 5}},
};

// The progress icon spans 80 by 51 pixels in 4 columns and 3 rows, giving 12 frames; sprites with
// nonzero margins, such as the chart background with 5 on every side, carry nine-patch borders.
const SpriteRecord kApplicationSprites[] = {
    {"orv/icon/rec", 0, 240, 16, 256, 1, 1, {0, 0, 0, 0}},
    {"orv/icon/error", 16, 240, 32, 256, 1, 1, {0, 0, 0, 0}},
    {"orv/icon/hint", 84, 240, 100, 256, 1, 1, {0, 0, 0, 0}},
    {"orv/icon/capture", 32, 240, 48, 256, 1, 1, {0, 0, 0, 0}},
    {"orv/icon/progress", 0, 0, 80, 51, 4, 3, {0, 0, 0, 0}},
    {"orv/title", 142, 72, 154, 94, 1, 1, {2, 6, 2, 6}},
    {"orv/connection_dlg", 217, 30, 231, 45, 1, 1, {0, 0, 2, 0}},
    {"orv/applist", 216, 46, 232, 62, 1, 1, {4, 4, 4, 4}},
    {"orv/button/connect", 114, 196, 256, 256, 2, 2, {0, 0, 0, 0}},
    {"orv/button/stop", 185, 76, 256, 196, 1, 4, {0, 0, 0, 0}},
    {"orv/address/bkgr", 232, 0, 256, 63, 1, 1, {2, 2, 2, 2}},
    {"orv/button/settings", 108, 144, 146, 196, 2, 2, {0, 0, 0, 0}},
    {"orv/button/settings_error", 151, 144, 189, 196, 2, 2, {0, 0, 0, 0}},
    {"orv/button/ok", 0, 54, 28, 145, 1, 4, {0, 0, 0, 0}},
    {"orv/button/cancel", 29, 54, 82, 145, 1, 4, {0, 0, 0, 0}},
    {"orv/vprompt", 80, 188, 82, 208, 1, 4, {1, 0, 1, 0}},
    {"orv/hprompt", 58, 205, 78, 207, 4, 1, {0, 1, 0, 1}},
    {"orv/chart", 86, 114, 102, 130, 1, 1, {5, 5, 5, 5}},
    {"orv/badge", 86, 130, 102, 146, 1, 1, {5, 5, 5, 5}},
    {"orv/rounded_rect", 0, 208, 10, 218, 1, 1, {4, 4, 4, 4}},
    {"orv/close", 50, 224, 82, 256, 2, 2, {0, 0, 0, 0}},
    {"orv/linechart", 154, 0, 186, 32, 2, 2, {0, 0, 0, 0}},
    {"orv/stackchart", 154, 34, 186, 66, 2, 2, {0, 0, 0, 0}},
};

}  // namespace

const StoredSheet& ToolbarSheet()
{
    // A function-local static is built once, on the first call, with initialization that C++ makes
    // thread-safe; every later call returns the same sheet.
    static const StoredSheet sheet =
        MakeSheet(kToolbarSheetTga, kToolbarSheetTgaSize, kToolbarSprites);
    return sheet;
}

const StoredSheet& ApplicationSheet()
{
    // Built lazily like the tool-bar sheet, so each sheet is made only when first asked for.
    static const StoredSheet sheet =
        MakeSheet(kApplicationSheetTga, kApplicationSheetTgaSize, kApplicationSprites);
    return sheet;
}

}  // namespace Art
