/*
 * Registers the desktop program's sprite sheets and fonts in a UI context. Each font spec names a
 * role (regular, bold or fixed) rather than a family, and the role is resolved against a family
 * set, so the whole table can be retried with the fallback set when any font of the preferred set
 * throws.
 */
#include "app/AppResources.h"

#include "app/AppSheets.h"
#include "ui/Context.h"
#include "ui/Image.h"
#include "ui/linux/LinuxGlyphRender.h"

#include <stdexcept>

namespace {

enum class Family { kRegular, kBold, kFixed };

struct FontSpec {
    const char* name;
    Family family;
    int pixelSize;
    bool bold;
    const wchar_t* preload;  // null: the registry's default set
};

constexpr FontSpec kFonts[] = {
    {"ui/font/main", Family::kRegular, 14, false, nullptr},
    {"ui/font/main_unicode", Family::kRegular, 14, false, nullptr},
    {"ui/font/main_bold", Family::kBold, 14, true, nullptr},
    {"ui/font/main_bold_unicode", Family::kBold, 14, true, nullptr},
    {"ui/font/subtitle", Family::kBold, 16, true, nullptr},
    {"ui/font/fixed", Family::kFixed, 14, false, nullptr},
    {"ui/font/title", Family::kBold, 18, true, nullptr},
    {"orv/font/status_badges", Family::kRegular, 11, false, nullptr},
    {"orv/font/big_numbers", Family::kRegular, 40, false, L"0123456789.-"},
};

// kRegular falls through to the shared return, so it and any unlisted value get the regular
// family.
const char* FamilyName(const FontFamilySet& set, Family family)
{
    switch (family) {
    case Family::kBold:
        return set.bold;
    case Family::kFixed:
        return set.fixed;
    case Family::kRegular:
        break;
    }
    return set.regular;
}

void CreateFonts(UI::Context& context, const FontFamilySet& set, GlyphRenderFactory factory)
{
    for (const FontSpec& font : kFonts) {
        context.GetFontRegistry().CreateFont(
            font.name, factory(FamilyName(set, font.family), font.pixelSize, font.bold),
            font.preload);
    }
}

}  // namespace

const FontFamilySet kFontFamilySets[2] = {
    {"WenQuanYi Micro Hei", "WenQuanYi Micro Hei", "WenQuanYi Micro Hei Mono"},
    {"FreeSans", "FreeSans Bold", "Ubuntu Mono"},
};

void LoadDesktopSheets(UI::Context& context)
{
    for (const Art::StoredSheet* sheet : {&Art::ToolbarSheet(), &Art::ApplicationSheet()}) {
        context.GetSpriteAtlas().AddSheet(UI::CreateTgaImageFromMemory(sheet->data, sheet->size),
                                          sheet->rows, sheet->count);
    }
}

void LoadFonts(UI::Context& context, GlyphRenderFactory factory)
{
    // Without a factory the Linux glyph renderer is used.
    if (!factory) factory = &UI::CreateLinuxGlyphRender;
    try {
        CreateFonts(context, kFontFamilySets[0], factory);
        // A preferred set that loads fully never touches the fallback.
        return;
    } catch (const std::exception&) {
        // The fallback set registers all nine again, from the first.
    }
    try {
        CreateFonts(context, kFontFamilySets[1], factory);
    } catch (const std::exception& e) {
        // Only the fallback set's error is reported; the first set's exception is discarded.
        throw std::runtime_error(std::string("No usable fonts: ") + e.what());
    }
}
