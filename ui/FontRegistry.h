#pragma once
// The UI context's named fonts. The registry owns them; a name registered again keeps its
// font object (widgets hold the pointer) and gives it the new font's state.
#include "ui/Font.h"

#include <map>
#include <memory>
#include <string>

namespace UI {

class FontRegistry {
public:
    explicit FontRegistry(ISystemLayer* diagnostics = nullptr) : diagnostics_(diagnostics) {}

    // Null for an unknown name.
    Font* Find(const char* name) const;
    // Makes the font (rasterising the preload set; null preloads U+0020 to U+007F) and
    // registers it; returns the registered font. Rasteriser errors pass on.
    Font* CreateFont(const char* name, std::shared_ptr<IGlyphRender> rasteriser,
                     const wchar_t* preload);
    // Hands the renderer (or null) to every font; fonts made later get it too.
    void AttachRenderer(IRender* render);
    const std::map<std::string, std::unique_ptr<Font>>& GetFonts() const { return fonts_; }

private:
    std::map<std::string, std::unique_ptr<Font>> fonts_;
    ISystemLayer* diagnostics_;
    IRender* render_ = nullptr;
};

}  // namespace UI
