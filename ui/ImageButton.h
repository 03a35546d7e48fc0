#pragma once
// A button drawn as one sprite whose frame follows the state (one frame per state, in state
// order); no caption.
#include "ui/ButtonBase.h"

namespace UI {

class ImageButton : public ButtonBase {
public:
    // At client origin (x, y); with a sprite name, the sprite gives the client size and the
    // borders. A null name leaves the button without a sprite.
    static Handle<ImageButton> Create(const AllocationInfo& alloc, const char* spriteName, float x,
                                      float y);
    explicit ImageButton(const AllocationInfo& alloc);

    void OnStateChanged(State state) override;

protected:
    ~ImageButton() override = default;
};

}  // namespace UI
