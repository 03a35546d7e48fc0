#pragma once
// The desktop program's own resources for the UI context: its two stored sprite sheets and its
// nine fonts.
#include <memory>

namespace UI {
class Context;
class IGlyphRender;
}  // namespace UI

// The regular, bold and fixed-width families of one font set.
struct FontFamilySet {
    const char* regular;
    const char* bold;
    const char* fixed;
};

// The preferred set, then the fallback.
extern const FontFamilySet kFontFamilySets[2];

using GlyphRenderFactory = std::shared_ptr<UI::IGlyphRender> (*)(const char* family, int pixelSize,
                                                                 bool bold);

// Registers the tool-bar sheet, then the application sheet.
void LoadDesktopSheets(UI::Context& context);

// Registers the nine fonts from the first family set; when anything fails, all nine again from
// the second. Throws std::runtime_error when neither set can be loaded.
void LoadFonts(UI::Context& context, GlyphRenderFactory factory = nullptr);
