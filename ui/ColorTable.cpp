/*
 * Defines the shared colour map and fills it with the toolkit's named text colours. Each entry is
 * assigned rather than inserted, so calling it again resets these names to these values. Names
 * added elsewhere, including those entered as 0 by earlier lookups of missing names, are kept.
 */
#include "ui/ColorTable.h"

namespace UI {

std::map<std::string, uint32_t> ColorTable;

void InitColorTable()
{
    static const std::pair<const char*, uint32_t> kColors[] = {
        {"buttonTextPushed", 0xFFFFFFFF}, {"buttonTextHottrack", 0xFFFFFFFF},
        {"buttonTextNormal", 0xCCCCCCCC}, {"buttonTextDisabled", 0xFF423C38},
        {"hrefTextPushed", 0xFFFFD0B5},   {"hrefTextHottrack", 0xFFC4A08B},
        {"hrefTextNormal", 0xFFBA9783},   {"hrefTextDisabled", 0xFF423C38},
        {"editTextNormal", 0xFFDDDDDD},   {"editTextSelected", 0xFFFFFFFF},
        {"editTextDisabled", 0xFFAAAAAA}, {"listTextNormal", 0xFFBBBBBB},
        {"listTextSelected", 0xFF000000}, {"editTextHint", 0x1FFFFFFF},
        {"listTextHot", 0xFFEEEEEE},      {"listTextDisabled", 0xFFAAAAAA},
        {"listGroupNormal", 0xFFCCCCCC},  {"listGroupSelected", 0xFF000000},
        {"listGroupHot", 0xFFEEEEEE},     {"listGroupDisabled", 0xFFAAAAAA},
        {"titleActive", 0xFFBBBBBB},      {"titleNormal", 0xCCBBBBBB},
        {"dialogTextNormal", 0xFFBBBBBB},
    };
    for (const auto& [name, color] : kColors) ColorTable[name] = color;
}

}  // namespace UI
