#pragma once
// The object that ties the toolkit together: it refers to the platform layer and owns the
// sprite atlas, the font registry and the drawing state. The desktop program makes one,
// attaches its renderer once the GL context is current and detaches it before deleting it.
#include "ui/DrawState.h"
#include "ui/FontRegistry.h"
#include "ui/SpriteAtlas.h"

#include <functional>
#include <memory>

namespace UI {

class IRender;
class ISystemLayer;

class Context {
public:
    using Loader = std::function<void(Context&)>;

    // Fills the named colour table, makes the members, then calls the loader (which
    // registers sheets and fonts). Anything thrown passes on after the members made so far
    // are destroyed.
    Context(ISystemLayer* system, const Loader& loader);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Registers the toolkit's two stored sheets: the widget sheet, then the font sheet.
    void LoadBuiltinSprites();
    // Hands the renderer (or null to detach) to the atlas, then to the fonts.
    void AttachRenderer(IRender* render);

    ISystemLayer* GetSystemLayer() const { return system_; }
    SpriteAtlas& GetSpriteAtlas() const { return *atlas_; }
    FontRegistry& GetFontRegistry() const { return *fonts_; }
    DrawState& GetDrawState() const { return *drawState_; }

private:
    ISystemLayer* system_;
    std::unique_ptr<SpriteAtlas> atlas_;
    std::unique_ptr<FontRegistry> fonts_;
    std::unique_ptr<DrawState> drawState_;
};

}  // namespace UI
