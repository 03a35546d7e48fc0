// The stored sprite tables: name, frame grid x0, y0, x1, y1 (exclusive), columns, rows,
// nine-patch margins {left, top, right, bottom}. make_sprite_sheets.py reads this file to lay
// out the art, so one row per line in this exact form.
#include "resources/StoredSheets.h"

namespace Art {

// The TGA files, embedded by the build (the generated SheetData.cpp).
extern const uint8_t kWidgetSheetTga[], kFontSheetTga[], kToolbarSheetTga[], kApplicationSheetTga[];
extern const size_t kWidgetSheetTgaSize, kFontSheetTgaSize, kToolbarSheetTgaSize,
    kApplicationSheetTgaSize;

namespace {

const UI::SpriteRecord kWidgetSprites[] = {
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

const UI::SpriteRecord kFontSprites[] = {
    {"ui/font/main", 100, 0, 212, 140, 16, 14, {0, 0, 0, 0}},
    {"ui/font/fixed", 100, 0, 212, 140, 16, 14, {0, 0, 0, 0}},
    {"ui/font/title", 212, 0, 512, 240, 20, 12, {0, 0, 0, 0}},
};

const UI::SpriteRecord kToolbarSprites[] = {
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

const UI::SpriteRecord kApplicationSprites[] = {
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

template <size_t N>
StoredSheet MakeSheet(const uint8_t* data, size_t size, const UI::SpriteRecord (&rows)[N])
{
    return {data, size, rows, N};
}

}  // namespace

const StoredSheet& WidgetSheet()
{
    static const StoredSheet sheet =
        MakeSheet(kWidgetSheetTga, kWidgetSheetTgaSize, kWidgetSprites);
    return sheet;
}

const StoredSheet& FontSheet()
{
    static const StoredSheet sheet = MakeSheet(kFontSheetTga, kFontSheetTgaSize, kFontSprites);
    return sheet;
}

const StoredSheet& ToolbarSheet()
{
    static const StoredSheet sheet =
        MakeSheet(kToolbarSheetTga, kToolbarSheetTgaSize, kToolbarSprites);
    return sheet;
}

const StoredSheet& ApplicationSheet()
{
    static const StoredSheet sheet =
        MakeSheet(kApplicationSheetTga, kApplicationSheetTgaSize, kApplicationSprites);
    return sheet;
}

}  // namespace Art
