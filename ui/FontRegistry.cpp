/*
 * Keeps fonts by name and hands each one the registry's diagnostics sink and renderer. When a name
 * is registered again, the new font's state moves into the existing object, so pointers held
 * elsewhere stay valid.
 */
#include "ui/FontRegistry.h"

namespace UI {

Font* FontRegistry::Find(const char* name) const
{
    const auto found = fonts_.find(name);
    return found == fonts_.end() ? nullptr : found->second.get();
}

Font* FontRegistry::CreateFont(const char* name, std::shared_ptr<IGlyphRender> rasteriser,
                               const wchar_t* preload)
{
    // The font is built before the map is touched, so a rasteriser error leaves the registry with
    // no new or empty entry.
    auto font = std::make_unique<Font>(std::move(rasteriser), preload);
    font->SetDiagnostics(diagnostics_);
    std::unique_ptr<Font>& slot = fonts_[name];
    if (slot)
        slot->TakeStateFrom(*font);
    else
        slot = std::move(font);
    // A font registered while a renderer is attached draws at once, like the others.
    slot->AttachRenderer(render_);
    return slot.get();
}

void FontRegistry::AttachRenderer(IRender* render)
{
    render_ = render;
    for (auto& entry : fonts_) entry.second->AttachRenderer(render);
}

}  // namespace UI
