#pragma once
// The object that ties the toolkit together: it refers to the platform layer and owns the
// sprite atlas, the font registry, the drawing state and the window manager. The desktop program
// makes one, attaches its renderer once the GL context is current and detaches it before deleting
// it.
#include "ui/DrawState.h"
#include "ui/FontRegistry.h"
#include "ui/SpriteAtlas.h"
#include "ui/WindowManager.h"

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
    WindowManager& GetWindowManager() const { return *windowManager_; }
    // Null while the manager is being destroyed and afterwards: containers it still held
    // (pressed buttons) are destroyed then.
    WindowManager* FindWindowManager() const { return windowManager_.get(); }

private:
    ISystemLayer* system_;
    std::unique_ptr<SpriteAtlas> atlas_;
    std::unique_ptr<FontRegistry> fonts_;
    std::unique_ptr<DrawState> drawState_;
    std::unique_ptr<WindowManager> windowManager_;
};

}  // namespace UI
